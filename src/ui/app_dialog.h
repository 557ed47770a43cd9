#pragma once

#include <QFrame>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velumo {

class IconButton;

/** A text button without a fill, its label in AppTextStyles::body(). */
[[nodiscard]] QPushButton *makeFlatButton(const QString &label, QWidget *parent = nullptr);
/** A raised, filled button, its label in AppTextStyles::bodyBlack(). */
[[nodiscard]] QPushButton *makeRaisedButton(const QString &label, QWidget *parent = nullptr);
/** The dialogs' close button: Font Awesome's power glyph in white. */
[[nodiscard]] IconButton *makeCloseIconButton(QWidget *parent = nullptr);

/** The frame every dialog shares: a rounded, slightly translucent panel in the bar colour with the
 *  title in amber, the content in a box of fixed size and the actions in a row at the bottom right
 *  (one above the other where the row does not fit). A dialog ends once, with a value or without one (dismissed); it is shown with showAppDialog. */
class AppDialog : public QFrame {
    Q_OBJECT
public:
    AppDialog(const QString &title, QWidget *content, QSize contentSize, QWidget *parent = nullptr);

    /** A flat button that ends the dialog with `value`. */
    QPushButton *addFlatButton(const QString &label, const QVariant &value);
    /** A raised button that ends the dialog with `value`. */
    QPushButton *addRaisedButton(const QString &label, const QVariant &value);
    /** A flat or raised button that ends the dialog with what `valueOf` gives when it is pressed. */
    QPushButton *addButton(bool raised, const QString &label, std::function<QVariant()> valueOf);
    /** The close icon button, which ends the dialog without a value. */
    IconButton *addCloseButton();
    /** Adds a widget of the screen's own to the action row. */
    void addAction(QWidget *action);

    /** Ends the dialog with a value; later calls do nothing. */
    void finish(const QVariant &value);
    /** Ends the dialog without a value (close button, Escape, a click beside it). */
    void dismiss();
    [[nodiscard]] bool isFinished() const { return m_finished; }

    [[nodiscard]] QWidget *content() const { return m_content; }
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    /** The size the content asks for; the window may allow less. */
    [[nodiscard]] QSize requestedContentSize() const { return m_contentSize; }
    /** Asks for another content size (a dialog sized by the scale factors sets it when they change);
     *  the open dialog is fitted into its window again. */
    void setRequestedContentSize(QSize size);
    /** Gives the content its size, as large as asked but no larger than `room` allows for the whole
     *  dialog. */
    void fitInto(QSize room);

Q_SIGNALS:
    void finished(bool hasValue, const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /** Puts the actions in a row when they fit into `width`, else one above the other. */
    void arrangeActions(int width);

    QLabel *m_title;
    QWidget *m_content;
    QSize m_contentSize;
    QHBoxLayout *m_actions;
    bool m_finished = false;
};

/** Opens the dialog over the window of `context` (never with a nested event loop) and completes with
 *  the value it ends with, or nothing when it was dismissed. With `dismissible`, Escape and a click
 *  beside the dialog dismiss it. The dialog is deleted after it ends. */
QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget *context, AppDialog *dialog, bool dismissible = true);

/** The dialogs open over the window of `context`, the topmost last. */
[[nodiscard]] QList<AppDialog *> openDialogs(QWidget *context);

} // namespace velumo
