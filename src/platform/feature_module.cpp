#include "platform/feature_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace velumo {

namespace {

QStringList moduleFolders()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    return {exeDir, QDir::cleanPath(exeDir + QStringLiteral("/../lib/velumo"))};
}

} // namespace

QFunctionPointer featureModuleFunction(const QString &name, const char *symbol, QString *error)
{
    // Loaded modules are never unloaded: objects they made may live until the end of the run. So the
    // table of them is never destroyed either: the libraries stay reachable after the statics are gone.
    static QMutex mutex;
    static auto &loaded = *new QHash<QString, QLibrary *>;

    // Module names are ours and plain; anything else could lead the search elsewhere.
    static const QRegularExpression plainName(QStringLiteral("^[a-z0-9_]+$"));
    if (!plainName.match(name).hasMatch()) {
        if (error != nullptr)
            *error = QStringLiteral("The module name %1 is not a plain name").arg(name);
        return nullptr;
    }

    const QMutexLocker lock(&mutex);
    QLibrary *library = loaded.value(name);
    if (library == nullptr) {
        const QString fileName = QStringLiteral("libvelumo_%1_module.so").arg(name);
        QStringList tried;
        for (const QString &folder : moduleFolders()) {
            const QString path = folder + QLatin1Char('/') + fileName;
            tried << path;
            if (!QFileInfo::exists(path))
                continue;
            auto *candidate = new QLibrary(path);
            if (candidate->load()) {
                library = candidate;
                break;
            }
            if (error != nullptr)
                *error = candidate->errorString();
            delete candidate;
            return nullptr;
        }
        if (library == nullptr) {
            if (error != nullptr)
                *error = QStringLiteral("The module %1 is missing (looked for %2)")
                             .arg(name, tried.join(QStringLiteral(", ")));
            return nullptr;
        }
        loaded.insert(name, library);
    }
    const QFunctionPointer function = library->resolve(symbol);
    if (function == nullptr && error != nullptr)
        *error = QStringLiteral("The module %1 has no function %2")
                     .arg(name, QString::fromLatin1(symbol));
    return function;
}

} // namespace velumo
