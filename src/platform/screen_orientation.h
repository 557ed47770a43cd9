#pragma once

#include <qcoro/qcorotask.h>

#include <vector>

namespace velumo {

enum class DeviceOrientation { portraitUp, portraitDown, landscapeLeft, landscapeRight };

/** Restricts the screen orientation. A desktop window has none, so its form only remembers the wish. */
class ScreenOrientation {
public:
    virtual ~ScreenOrientation() = default;
    [[nodiscard]] virtual QCoro::Task<> setPreferredOrientations(std::vector<DeviceOrientation> orientations) = 0;
};

class DesktopScreenOrientation final : public ScreenOrientation {
public:
    std::vector<DeviceOrientation> preferred;
    QCoro::Task<> setPreferredOrientations(std::vector<DeviceOrientation> orientations) override
    {
        preferred = std::move(orientations);
        co_return;
    }
};

} // namespace velumo
