#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace velumo {

/** Completes once `widget` has been drawn for the first time and the event loop has come round
 *  after that frame, so that what the frame's painting queued runs first. At once when the widget's
 *  window is not shown (nothing will be drawn), when the widget goes, and at the latest after
 *  `bound` (a window that is shown but never drawn, e.g. minimised). Start-up work that the first
 *  screen does not need waits for it, so that the window appears sooner. */
[[nodiscard]] QCoro::Task<> firstFrameDrawn(QWidget *widget,
                                            std::chrono::milliseconds bound = std::chrono::milliseconds(1000));

} // namespace velumo
