/*
 * Looks up chart factories by symbol in a module whose name can be replaced at run time.
 */
#include "screens/shared/chart_module.h"

#include "modules/charts/chart_views.h"
#include "platform/feature_module.h"
#include "platform/log.h"

namespace velumo {

namespace {

QString &moduleName()
{
    // Returned by reference so that setChartModuleName can overwrite it; the next
    // chartModuleFunction call then uses the new name.
    static QString name = QString::fromLatin1(kChartsModule);
    return name;
}

} // namespace

QFunctionPointer chartModuleFunction(const char *symbol)
{
    QString error;
    const QFunctionPointer function = featureModuleFunction(moduleName(), symbol, &error);
    if (function == nullptr)
        appLogger()->error("The charts cannot be drawn: {}", error);
    return function;
}

void setChartModuleName(const QString &name)
{
    moduleName() = name;
}

} // namespace velumo
