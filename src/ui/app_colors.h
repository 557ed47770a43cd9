#pragma once

#include <QColor>

namespace velumo {

/** The application's palette: a dark blue background with white text and amber highlights. Colours
 *  never change. Where a toolkit colour family is named, its primary value stands here. */
struct AppColors {
    AppColors() = delete;

    static inline const QColor white = QColor::fromRgba(0xFFFFFFFF);
    static inline const QColor amber = QColor::fromRgba(0xFFFFC107);
    static inline const QColor background = QColor::fromRgba(0xFF27385C);
    static inline const QColor backgroundTranslucent = QColor::fromRgba(0xDC27385C);
    static inline const QColor barBackground = QColor::fromRgba(0xF0303648);
    static inline const QColor cardBackground = QColor::fromRgba(0xB43F4A72);
    static inline const QColor tooltipBackground = QColor::fromRgba(0x8AFFFFFF);
    static inline const QColor searchCircle = QColor::fromRgba(0x64FFFFFF);
    static inline const QColor routeFirst = QColor::fromRgba(0xC83574F0);
    static inline const QColor routeSecond = QColor::fromRgba(0xC835F05A);
    static inline const QColor routeThird = QColor::fromRgba(0xC8BF113B);
    static inline const QColor green = QColor::fromRgba(0xFF4CAF50);
    static inline const QColor red = QColor::fromRgba(0xFFF44336);
    static inline const QColor blue = QColor::fromRgba(0xFF2196F3);
    static inline const QColor greenAccent = QColor::fromRgba(0xFF69F0AE);
    static inline const QColor black = QColor::fromRgba(0xFF000000);
    static inline const QColor socAdjust = QColor::fromRgba(0xFFEB9C74);
    static inline const QColor panel = QColor::fromRgba(0xFF2B5462);
    static inline const QColor barTranslucent = QColor::fromRgba(0x64303648);

    /** The grey of the parameter fields' underline. */
    static inline const QColor grey = QColor::fromRgba(0xFF9E9E9E);
    /** The dimming behind an open dialog. */
    static inline const QColor dialogBarrier = QColor::fromRgba(0x8A000000);
};

} // namespace velumo
