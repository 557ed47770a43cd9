/*
 * Creates the process-wide state object on first use and swaps it for a new one on reset, both
 * through one function-local static pointer. The preferences belong to that object, so after a
 * reset they can be set once more. A reference kept from globalData() dangles after a reset.
 */
#include "core/global_data.h"

#include "core/global_lists.h"
#include "core/user_session.h"

#include "obd/obd_ble_manager.h"
#include "platform/log.h"

#include <stdexcept>

namespace velumo {

namespace {
std::unique_ptr<GlobalData> &instance()
{
    static std::unique_ptr<GlobalData> data;
    return data;
}
} // namespace

GlobalData::GlobalData()
    : obdBleManager(std::make_shared<ObdBleManager>()), logger(appLogger()),
      notificationTimer(std::make_unique<QTimer>())
{
    notificationTimer->setSingleShot(true);
    notificationTimer->setInterval(0);
}

GlobalData::~GlobalData() = default;

void GlobalData::setPreferences(std::unique_ptr<Preferences> preferences)
{
    if (m_preferences)
        throw std::logic_error("GlobalData.preferences is already set");
    m_preferences = std::move(preferences);
}

GlobalData &globalData()
{
    auto &data = instance();
    if (!data)
        data = std::make_unique<GlobalData>();
    return *data;
}

void resetGlobalData()
{
    // This timer lives outside GlobalData, so replacing the object would not stop it.
    cancelPositionShareTimer();
    instance() = std::make_unique<GlobalData>();
    resetGlobalLists();
}

PositionFixes &PositionFixes::instance()
{
    static PositionFixes fixes;
    return fixes;
}

} // namespace velumo
