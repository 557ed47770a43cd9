/*
 * Builds a dialog around Qt's colour picker and passes on each valid colour the user moves to. The
 * picker is found again by its object name, and the connection to the callback lasts as long as
 * both picker and dialog do.
 */
#include "ui/color_picker_dialog.h"

#include "ui/app_dialog.h"

#include <QColorDialog>
#include <QPushButton>

#include <algorithm>

namespace velumo {

using namespace Qt::StringLiterals;

AppDialog *buildColorPickerDialog(const QString &title, const QColor &initial, const QString &closeLabel,
                                  std::function<void(const QColor &)> onChange)
{
    // The toolkit's own picker, as a plain widget inside the application's dialog frame: no buttons
    // of its own, no alpha, and changes reported as they happen.
    auto *picker = new QColorDialog(initial);
    picker->setObjectName(u"colorPicker"_s);
    // QColorDialog is a top-level window by default; as a plain widget it can sit inside the
    // frame.
    picker->setWindowFlags(Qt::Widget);
    picker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    // Set before the connection below, so the starting colour is not reported as a change.
    picker->setCurrentColor(initial);
    // A picker hinting 280 wide gets 300; one hinting 540 keeps 540.
    const QSize size(std::max(300, picker->sizeHint().width()), picker->sizeHint().height());
    auto *dialog = new AppDialog(title, picker, size);
    QObject::connect(picker, &QColorDialog::currentColorChanged, dialog,
                     [change = std::move(onChange)](const QColor &color) {
                         if (change && color.isValid())
                             change(color);
                     });
    dialog->addFlatButton(closeLabel, true)->setObjectName(u"closeButton"_s);
    return dialog;
}

QColorDialog *colorPickerOf(AppDialog *dialog)
{
    return dialog == nullptr ? nullptr : dialog->findChild<QColorDialog *>(u"colorPicker"_s);
}

QCoro::Task<> showColorPickerDialog(QWidget *context, QString title, QColor initial, QString closeLabel,
                                    std::function<void(const QColor &)> onChange)
{
    co_await showAppDialog(context, buildColorPickerDialog(title, initial, closeLabel, std::move(onChange)));
}

} // namespace velumo
