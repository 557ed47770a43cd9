/*
 * Shows modal-looking dialogs inside the window without a nested event loop. showAppDialog() wraps
 * the dialog in a barrier widget that covers the window, opens it and suspends until the outcome
 * fires. A button, Escape or a click beside the panel ends in finish() or dismiss(), which emit
 * finished once; the slot there closes the barrier, stores the value and wakes the coroutine.
 * Sizes flow the other way: the barrier measures the window, and fitInto() shrinks the content to
 * the room left. The barrier is the dialog's parent, so both are deleted together.
 */
#include "ui/app_dialog.h"

#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

constexpr int kPadding = 24;
constexpr int kTitleGap = 16;
constexpr int kActionsGap = 20;
constexpr int kRadius = 10;
constexpr int kHorizontalInset = 40; // room kept free between a dialog and the window's edges
constexpr int kVerticalInset = 24;

// The radius of 20 is half the minimum height of 40, which rounds the ends to half circles;
// changing one means changing the other.
QString buttonSheet(bool raised)
{
    if (raised) {
        return u"QPushButton { background: #F3EDF7; color: black; border: none; border-radius: 20px;"
               u" padding: 0px 24px; min-height: 40px; }"
               u" QPushButton:hover { background: #FFFFFF; }"
               u" QPushButton:focus { border: 2px solid #FFC107; }"
               u" QPushButton:pressed { background: #E0DAE6; }"_s;
    }
    return u"QPushButton { background: transparent; color: white; border: none; border-radius: 20px;"
           u" padding: 0px 16px; min-height: 40px; }"
           u" QPushButton:hover { background: rgba(255, 255, 255, 28); }"
           u" QPushButton:focus { border: 2px solid #FFC107; }"
           u" QPushButton:pressed { background: rgba(255, 255, 255, 50); }"_s;
}

/** The dimmed layer over the window that holds one open dialog: a click on it beside the dialog or
 *  Escape dismisses the dialog when it is dismissible. It follows the window's size. */
class DialogBarrier : public QWidget {
public:
    DialogBarrier(QWidget *window, AppDialog *dialog, bool dismissible)
        : QWidget(window), m_window(window), m_dialog(dialog), m_dismissible(dismissible)
    {
        // openDialogs() recognises a barrier by this name.
        setObjectName(u"dialogBarrier"_s);
        setFocusPolicy(Qt::StrongFocus);
        // The barrier becomes the dialog's owner, so its deletion in close() deletes the dialog as
        // well. setRequestedContentSize() also finds the barrier through this parent link.
        m_dialog->setParent(this);
        m_window->installEventFilter(this);
        setGeometry(m_window->rect());
        // The window's resize reaches this filter before the factors change: lay out again after.
        followUiScale(this, [this] { layoutDialog(); });
    }

    // Centres the dialog in the window less the insets. A window of 800 by 480 leaves a room of
    // 720 by 432, and a dialog of 400 by 300 lands at (200, 90). fitInto() must run before
    // sizeHint() is read, since it settles the content's size and the direction of the actions.
    void layoutDialog()
    {
        const QSize room(std::max(0, width() - 2 * kHorizontalInset), std::max(0, height() - 2 * kVerticalInset));
        m_dialog->fitInto(room);
        QSize size = m_dialog->sizeHint().boundedTo(room);
        m_dialog->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
        // The shadow is painted by the barrier around the dialog's geometry, so it has to follow
        // when the dialog moves.
        update();
    }

    void open()
    {
        // Read before the barrier takes the focus; close() gives it back to this widget if it
        // still exists.
        m_previousFocus = QApplication::focusWidget();
        show();
        raise();
        m_dialog->show();
        // The keyboard focus moves into the dialog's layer, so that Escape reaches it.
        setFocus(Qt::PopupFocusReason);
    }

    void close()
    {
        // The focus goes back before the layer hides: hiding a focused widget passes the focus on as
        // if the user had pressed Tab, and the next button would show the keyboard-focus highlight.
        if (m_previousFocus)
            m_previousFocus->setFocus(Qt::PopupFocusReason);
        else
            clearFocus();
        hide();
        // Deletion is deferred because close() runs inside the dialog's finished signal, often
        // during the click of a button that goes with it.
        deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's layout does not manage the barrier, so its size is copied by hand. The
        // event is passed on, and the window still handles its own resize.
        if (watched == m_window && event->type() == QEvent::Resize) {
            setGeometry(m_window->rect());
            layoutDialog();
        }
        return QWidget::eventFilter(watched, event);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Press and release must both fall beside the dialog. A drag that starts inside, such as
        // selecting text, and ends outside therefore leaves it open. Accepting the events keeps
        // them from travelling up to the window below.
        m_pressedBeside = !m_dialog->geometry().contains(event->position().toPoint());
        event->accept();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        const bool beside = !m_dialog->geometry().contains(event->position().toPoint());
        if (m_pressedBeside && beside && m_dismissible)
            m_dialog->dismiss();
        m_pressedBeside = false;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Escape is consumed even when the dialog cannot be dismissed, so that it does not reach
        // the window behind.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            if (m_dismissible)
                m_dialog->dismiss();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::dialogBarrier);
        // A soft shadow under the dialog, as a raised surface casts it.
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF panel = m_dialog->geometry();
        // Six faint layers overlap near the panel and thin out towards the rim. The largest, i =
        // 6, reaches 6 pixels to each side, 3 above and 9 below, because every layer is shifted
        // down by 3.
        for (int i = 1; i <= 6; ++i) {
            QPainterPath path;
            path.addRoundedRect(panel.adjusted(-i, -i + 3, i, i + 3), kRadius + i, kRadius + i);
            painter.fillPath(path, QColor(0, 0, 0, 14));
        }
    }

    void resizeEvent(QResizeEvent *event) override
    {
        // Also reached on the first show: setGeometry() on a hidden widget leaves the resize
        // pending until then.
        QWidget::resizeEvent(event);
        layoutDialog();
    }

private:
    QWidget *m_window;
    AppDialog *m_dialog;
    bool m_dismissible;
    bool m_pressedBeside = false;
    QPointer<QWidget> m_previousFocus;
};

// Joins the waiting coroutine to the finished slot. The value stays empty when the dialog is
// dismissed or its window goes away.
struct DialogOutcome {
    OneShot done;
    std::optional<QVariant> value;
};

} // namespace

QPushButton *makeFlatButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(u"flatButton"_s);
    button->setFont(AppTextStyles::body().font());
    button->setStyleSheet(buttonSheet(false));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton *makeRaisedButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(u"raisedButton"_s);
    button->setFont(AppTextStyles::bodyBlack().font());
    button->setStyleSheet(buttonSheet(true));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

IconButton *makeCloseIconButton(QWidget *parent)
{
    auto *button = new IconButton(Icon::powerOff, 24, parent);
    button->setObjectName(u"closeButton"_s);
    button->setColor(AppColors::white);
    return button;
}

AppDialog::AppDialog(const QString &title, QWidget *content, QSize contentSize, QWidget *parent)
    : QFrame(parent), m_title(new QLabel(title, this)), m_content(content), m_contentSize(contentSize),
      m_actions(new QHBoxLayout)
{
    setObjectName(u"appDialog"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    m_title->setObjectName(u"dialogTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    AppTextStyles::titleAmber().applyTo(m_title);
    // The dialog takes over the content widget, which is deleted with it.
    m_content->setParent(this);
    m_content->setFixedSize(m_contentSize);

    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(8);
    // The stretch takes the spare width and pushes the actions to the right.
    m_actions->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addSpacing(kTitleGap);
    layout->addWidget(m_content);
    layout->addSpacing(kActionsGap);
    layout->addLayout(m_actions);
}

QPushButton *AppDialog::addFlatButton(const QString &label, const QVariant &value)
{
    return addButton(false, label, [value] { return value; });
}

QPushButton *AppDialog::addRaisedButton(const QString &label, const QVariant &value)
{
    return addButton(true, label, [value] { return value; });
}

// Calls valueOf at the moment of the click, so it can read what the user has entered by then. The
// two fixed-value variants wrap their value in such a function.
QPushButton *AppDialog::addButton(bool raised, const QString &label, std::function<QVariant()> valueOf)
{
    QPushButton *button = raised ? makeRaisedButton(label, this) : makeFlatButton(label, this);
    connect(button, &QPushButton::clicked, this, [this, valueOf = std::move(valueOf)] { finish(valueOf()); });
    addAction(button);
    return button;
}

IconButton *AppDialog::addCloseButton()
{
    IconButton *button = makeCloseIconButton(this);
    connect(button, &IconButton::clicked, this, &AppDialog::dismiss);
    addAction(button);
    return button;
}

void AppDialog::addAction(QWidget *action)
{
    m_actions->addWidget(action, 0, Qt::AlignVCenter);
}

void AppDialog::finish(const QVariant &value)
{
    if (m_finished)
        return;
    // Set before the signal, so a slot that calls finish() or dismiss() again cannot end the
    // dialog twice.
    m_finished = true;
    Q_EMIT finished(true, value);
}

void AppDialog::dismiss()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(false, {});
}

// Adds up the widths the actions ask for and the gaps between them: three buttons of 120 with a
// spacing of 8 need 376, which fits into 672 but is stacked at 300. The stretch item has no widget
// and is left out of the count.
void AppDialog::arrangeActions(int width)
{
    QList<QWidget *> actions;
    int needed = 0;
    for (int i = 0; i < m_actions->count(); ++i) {
        if (QWidget *action = m_actions->itemAt(i)->widget()) {
            actions.append(action);
            needed += action->sizeHint().width();
        }
    }
    needed += m_actions->spacing() * std::max(0, int(actions.size()) - 1);
    // Buttons squeezed below their text's width cut the text off: where the row does not fit,
    // the actions stand one above the other, at the right.
    const bool stacked = needed > width;
    m_actions->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (QWidget *action : actions)
        m_actions->setAlignment(action, stacked ? Qt::AlignRight : Qt::AlignVCenter);
}

void AppDialog::setRequestedContentSize(QSize size)
{
    if (size == m_contentSize)
        return;
    // Stored first, because the barrier's layoutDialog() comes back through fitInto(), which reads
    // it. A dialog not yet shown has no barrier and takes the size directly.
    m_contentSize = size;
    if (auto *barrier = dynamic_cast<DialogBarrier *>(parentWidget()))
        barrier->layoutDialog();
    else
        m_content->setFixedSize(m_contentSize);
}

void AppDialog::fitInto(QSize room)
{
    arrangeActions(room.width() - 2 * kPadding);
    // The content goes back to its requested size before measuring. Otherwise a second call would
    // measure a box already shrunk and get too small a frame around it.
    m_content->setFixedSize(m_contentSize);
    const QSize whole = sizeHint();
    // What title, gaps, padding and actions take up. With a room of 720 by 432, content of 600 by
    // 400 and a whole of 648 by 530, this is 48 by 130; 672 by 302 is allowed and the content
    // becomes 600 by 302.
    const QSize chrome = whole - m_contentSize;
    const QSize allowed(std::max(0, room.width() - chrome.width()), std::max(0, room.height() - chrome.height()));
    m_content->setFixedSize(m_contentSize.boundedTo(allowed));
}

void AppDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::barBackground);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget *context, AppDialog *dialog, bool dismissible)
{
    // Thrown inside a coroutine, so the caller meets it when awaiting the task.
    if (context == nullptr || dialog == nullptr)
        throw std::invalid_argument("showAppDialog needs a view context and a dialog");
    auto outcome = std::make_shared<DialogOutcome>();
    auto *barrier = new DialogBarrier(context->window(), dialog, dismissible);
    // The slot holds the outcome weakly: if the waiting coroutine is destroyed first, a later end
    // of the dialog only closes the barrier.
    QObject::connect(dialog, &AppDialog::finished, barrier,
                     [barrier, weak = std::weak_ptr<DialogOutcome>(outcome)](bool hasValue, const QVariant &value) {
                         barrier->close();
                         if (auto shared = weak.lock()) {
                             // The value is stored before firing, since the coroutine reads it
                             // once it resumes.
                             if (hasValue)
                                 shared->value = value;
                             shared->done.fire();
                         }
                     });
    // A window that goes away takes its dialogs with it: the dialog counts as dismissed.
    QObject::connect(barrier, &QObject::destroyed, &outcome->done, [done = &outcome->done] { done->fire(); });
    barrier->open();
    co_await outcome->done.wait();
    co_return outcome->value;
}

// Qt moves a raised widget to the end of its parent's children, and open() raises each barrier, so
// the list runs from bottom to top. A closed barrier stays a child until its deferred deletion and
// is skipped because it is hidden.
QList<AppDialog *> openDialogs(QWidget *context)
{
    QList<AppDialog *> dialogs;
    if (context == nullptr)
        return dialogs;
    for (QObject *child : context->window()->children()) {
        auto *barrier = qobject_cast<QWidget *>(child);
        if (barrier == nullptr || barrier->objectName() != u"dialogBarrier"_s || barrier->isHidden())
            continue;
        if (auto *dialog = barrier->findChild<AppDialog *>(QString(), Qt::FindDirectChildrenOnly))
            if (!dialog->isFinished())
                dialogs.append(dialog);
    }
    return dialogs;
}

} // namespace velumo
