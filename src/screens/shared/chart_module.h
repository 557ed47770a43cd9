#pragma once

#include <QString>
#include <QtGlobal>

namespace velumo {

/** The factory `symbol` of the charts module (libvelumo_charts_module.so, loaded on first use so that
 *  the start-up does not map QtCharts). Null when the module or the factory is missing; the reason is
 *  logged as an error, and the chart that asked shows nothing. */
[[nodiscard]] QFunctionPointer chartModuleFunction(const char *symbol);

template<typename Factory>
[[nodiscard]] Factory chartModuleFactory(const char *symbol)
{
    return reinterpret_cast<Factory>(chartModuleFunction(symbol));
}

/** Loads the charts from the module `name` from now on; tests name a missing one. */
void setChartModuleName(const QString &name);

} // namespace velumo
