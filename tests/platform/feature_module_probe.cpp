// A feature module for feature_module_test: one exported function, one hidden.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int velumoFeatureModuleProbe()
{
    return 42;
}

extern "C" int velumoFeatureModuleHidden()
{
    return 7;
}
