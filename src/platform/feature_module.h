#pragma once

#include <QString>
#include <QtGlobal>

namespace velumo {

/** The function `symbol` of the feature module `name` (libvelumo_<name>_module.so, next to the
 *  executable or in ../lib/velumo), loading the module on first use; it stays loaded for the rest of
 *  the run. The heavy Qt modules (multimedia, Bluetooth, charts, ...) sit behind such modules so
 *  that the start-up does not map them. Only those two folders are searched, by absolute path, so no
 *  search path of the environment can put another library in its place. Nothing when the module or
 *  the function is missing; `error` then says why. Safe from any thread. */
[[nodiscard]] QFunctionPointer featureModuleFunction(const QString &name, const char *symbol,
                                                     QString *error = nullptr);

/** `featureModuleFunction` cast to the factory's type, e.g.
 *  `featureModuleFunctionAs<AudioBackend *(*)()>(u"audio"_s, "velumoCreateAudioBackend")`. */
template<typename Function>
[[nodiscard]] Function featureModuleFunctionAs(const QString &name, const char *symbol, QString *error = nullptr)
{
    return reinterpret_cast<Function>(featureModuleFunction(name, symbol, error));
}

} // namespace velumo
