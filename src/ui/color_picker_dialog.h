#pragma once

#include <QColor>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QColorDialog;
class QWidget;

namespace velumo {

class AppDialog;

/** The colour dialog of the record editors: a colour picker starting at `initial` (a
 *  saturation-value field with a hue strip, the colour shown, RGB and HSV fields and a hexadecimal
 *  field; no alpha), under `title`, with one flat button `closeLabel`. Every change of the colour
 *  calls `onChange` at once, so the editor follows live; the last colour chosen stays when the
 *  dialog closes. */
[[nodiscard]] AppDialog *buildColorPickerDialog(const QString &title, const QColor &initial, const QString &closeLabel,
                                                std::function<void(const QColor &)> onChange);
/** The picker inside a dialog built by buildColorPickerDialog. */
[[nodiscard]] QColorDialog *colorPickerOf(AppDialog *dialog);

/** Shows buildColorPickerDialog over the window of `context`; completes when it is closed in any way. */
QCoro::Task<> showColorPickerDialog(QWidget *context, QString title, QColor initial, QString closeLabel,
                                    std::function<void(const QColor &)> onChange);

} // namespace velumo
