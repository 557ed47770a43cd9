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

/** Closes the screen of the stack that holds `context` (the home screen around a tab) and opens a
 *  new home screen in its place with the scale transition. Nothing happens when `context` is on no
 *  stack or no home screen builder is set. */
void openNewHomeScreen(QWidget *context);

} // namespace velumo
