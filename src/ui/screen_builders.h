#pragma once

#include <QWidget>

#include <functional>

namespace velumo {

/** Builders of the screens that screens of other areas open but cannot link: the application sets
 *  them once at start. An unset builder gives null. */
struct ScreenBuilders {
    std::function<QWidget *()> loginScreen; ///< the log-in screen, which the log-out opens
    std::function<QWidget *()> homeScreen;  ///< a new home screen, opened after a route was started
};

[[nodiscard]] ScreenBuilders &screenBuilders();

} // namespace velumo
