/*
 * Asks for a command as a typed line in a small panel over a host widget and hands the answer to
 * an awaiting coroutine. installTypedCommandPopup() registers the asker; each request then picks a
 * host and runs askTypedCommand(), which opens a popup and waits on one OneShot that entry,
 * Escape, cancellation and destruction all fire. The registered host and its margins sit in a
 * single process-wide slot, read when a request starts.
 */
#include "screens/navigation/typed_command_popup.h"

#include "core/global_data.h"
#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace velumo {

TypedCommandPopup::TypedCommandPopup(QWidget *host)
    : QFrame(host), m_prompt(new QLabel(globalData().languageTexts.waitingForSpeechCommand, this)),
      m_field(new QLineEdit(this))
{
    setObjectName(u"typedCommandPopup"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    AppTextStyles::bodyBoldAmber().applyTo(m_prompt);
    m_prompt->setWordWrap(true);
    AppTextStyles::body().applyTo(m_field);
    layout->addWidget(m_prompt);
    layout->addWidget(m_field);
    // Return on an empty field also emits entered, with an empty string; that counts as an answer,
    // unlike the nullopt of a dismissal.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { Q_EMIT entered(m_field->text()); });
    m_field->installEventFilter(this);
    host->installEventFilter(this);
    followUiScale(this, [this, layout] {
        const int margin = static_cast<int>(12 * scaleSizedBoxWidth());
        layout->setContentsMargins(margin, margin, margin, margin);
        place();
    });
    hide();
}

void TypedCommandPopup::setHostMargins(std::function<QMargins()> margins)
{
    // The function is stored, not its result, so each place() asks for the host's current margins.
    m_hostMargins = std::move(margins);
    place();
}

void TypedCommandPopup::open()
{
    place();
    show();
    raise();
    m_field->setFocus(Qt::OtherFocusReason);
}

bool TypedCommandPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        Q_EMIT dismissed();
        return true;
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void TypedCommandPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::barBackground);
    const qreal radius = 12 * scaleSizedBoxWidth();
    painter.drawRoundedRect(rect(), radius, radius);
}

void TypedCommandPopup::place()
{
    const QWidget *host = parentWidget();
    if (!host)
        return;
    // A phone-wide panel near the bottom, where a thumb reaches it and the route stays in view,
    // beside the controls the host keeps free.
    const QRect area = host->rect().marginsRemoved(m_hostMargins ? m_hostMargins() : QMargins());
    // Example at scale 1 without margins: a host 400 by 800 gives min(384, 400) = 384 wide at x =
    // 8, and a popup 100 high lands at y = 800 - 100 - 100 = 600. The outer max turns the -6 of an
    // area 10 wide into 0.
    const int width =
        std::max(0, std::min(area.width() - 16, std::max(280, static_cast<int>(400 * scaleSizedBoxWidth()))));
    resize(width, sizeHint().height());
    move(area.left() + (area.width() - width) / 2,
         std::max(area.top(), area.bottom() + 1 - height() - area.height() / 8));
}

namespace {

struct TypedCommandHost {
    QPointer<QWidget> widget;
    std::function<QMargins()> margins;
};

TypedCommandHost &hostSlot()
{
    static TypedCommandHost host;
    return host;
}

} // namespace

void setTypedCommandHost(QWidget *host, std::function<QMargins()> margins)
{
    hostSlot() = TypedCommandHost{host, host ? std::move(margins) : std::function<QMargins()>()};
}

QWidget *typedCommandHost()
{
    return hostSlot().widget.data();
}

QCoro::Task<std::optional<QString>> askTypedCommand(QWidget *host, TypedLineRequest request)
{
    // A cancellation that has already fired would not reach the connection made below, so it has
    // to be caught here.
    if (!host || (request.cancelled && request.cancelled->hasFired()))
        co_return std::nullopt;
    const auto done = std::make_shared<OneShot>();
    const auto line = std::make_shared<std::optional<QString>>();
    QPointer<TypedCommandPopup> popup = new TypedCommandPopup(host);
    if (host == typedCommandHost())
        popup->setHostMargins(hostSlot().margins);
    OneShot *shot = done.get();
    std::optional<QString> *answer = line.get();
    QObject::connect(popup, &TypedCommandPopup::entered, shot, [shot, answer](const QString &text) {
        // The first outcome wins, so a line entered after a cancellation is dropped. The text is
        // stored before firing, since firing lets the waiting coroutine read it.
        if (!shot->hasFired())
            *answer = text;
        shot->fire();
    });
    QObject::connect(popup, &TypedCommandPopup::dismissed, shot, &OneShot::fire);
    // Deleting the host deletes the popup as its child; without this connection the coroutine
    // would go on waiting.
    QObject::connect(popup, &QObject::destroyed, shot, &OneShot::fire);
    if (request.cancelled)
        QObject::connect(request.cancelled, &OneShot::fired, shot, &OneShot::fire);
    popup->open();
    co_await done->wait();
    // Null when the host took the popup with it. The deletion is deferred because this may run
    // inside a signal of the popup itself.
    if (popup)
        popup->deleteLater();
    co_return std::optional<QString>(*line);
}

void installTypedCommandPopup()
{
    setTypedCommandAsker([](TypedLineRequest request) {
        // Looked up per request, not at installation. With neither a host nor an active window,
        // null goes on to askTypedCommand(), which answers nullopt.
        QWidget *host = typedCommandHost();
        return askTypedCommand(host ? host : QApplication::activeWindow(), std::move(request));
    });
}

} // namespace velumo
