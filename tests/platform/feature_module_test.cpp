/*
 * Looks up functions by name in a feature module that is loaded at run time. The tests first ask
 * for the probe module and call what they get, then ask for modules, functions and names that must
 * be refused. A refusal is a null pointer plus a reason in the caller's error string, and the rows
 * pin the wording of that reason.
 */
#include "platform/feature_module.h"

#include <QtTest>

using namespace velumo;

class FeatureModuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsTheModuleNextToTheExecutable()
    {
        QString error;
        // The type given here has to match the real signature, an int without arguments: a lookup
        // by symbol name cannot check it.
        const auto probe = featureModuleFunctionAs<int (*)()>(QStringLiteral("probe"),
                                                              "velumoFeatureModuleProbe", &error);
        QVERIFY2(probe != nullptr, qPrintable(error));
        QCOMPARE(probe(), 42);
        // A second lookup finds the module already loaded.
        QVERIFY(featureModuleFunction(QStringLiteral("probe"), "velumoFeatureModuleProbe")
                == reinterpret_cast<QFunctionPointer>(probe));
    }

    void failsWithAReason_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QByteArray>("symbol");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such module") << QStringLiteral("absent") << QByteArray("velumoFeatureModuleProbe")
                                        << QStringLiteral("The module absent is missing");
        QTest::newRow("no such function") << QStringLiteral("probe") << QByteArray("velumoNothing")
                                          << QStringLiteral("The module probe has no function velumoNothing");
        // Only the module's exported functions are reachable.
        QTest::newRow("hidden function") << QStringLiteral("probe") << QByteArray("velumoFeatureModuleHidden")
                                         << QStringLiteral("has no function");
        // A name cannot lead the search into another folder.
        QTest::newRow("path in the name") << QStringLiteral("../bin/libvelumo_probe") << QByteArray("velumoFeatureModuleProbe")
                                          << QStringLiteral("is not a plain name");
    }
    void failsWithAReason()
    {
        QFETCH(QString, module);
        QFETCH(QByteArray, symbol);
        QFETCH(QString, reason);
        QString error;
        // The error string starts empty for every row, so the text found in it comes from this
        // lookup. A row may give just a part of the message.
        QVERIFY(featureModuleFunction(module, symbol.constData(), &error) == nullptr);
        QVERIFY2(error.contains(reason), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(FeatureModuleTest)
#include "feature_module_test.moc"
