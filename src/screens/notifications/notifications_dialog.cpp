/*
 * Shows the notifications as cards in a scrolling dialog and waits until it is over.
 * `showNotificationsDialog` creates the prompts, the controller and the view in that order,
 * because the controller keeps a reference to the prompts and the view one to the controller. A
 * click on a card goes to the controller with the entry's id; its `changed` signal makes the view
 * delete its cards and build them anew from `entries()`, and a new UI scale takes the same way.
 * After the dialog the controller's choice is copied to the global lists and its player stops.
 */
#include "screens/notifications/notifications_dialog.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/dates.h"
#include "platform/async.h"
#include "platform/audio.h"
#include "ui/app_colors.h"
#include "ui/app_dialog.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/notification_class_gate.h"
#include "ui/picture_image.h"
#include "ui/screen_frame.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** The text of an entry in the style of its read state: read texts white, unread ones amber (large)
 *  or italic (small). */
QLabel *readStateText(const QString &text, bool read, bool large)
{
    auto *label = new QLabel(text);
    // A QLabel guesses the format by default, so a text holding tags would otherwise be drawn as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    TextStyle style = large ? (read ? AppTextStyles::title() : AppTextStyles::titleAmberItalic()) : AppTextStyles::small();
    // Small texts start from one style for both states, so the unread form is made here on the
    // local copy; the large styles already differ.
    if (!large && !read)
        style.italic = true;
    style.applyTo(label);
    label->setProperty("readState", read);
    return label;
}

/** The picture scaled to cover a square of `side` and clipped to a circle. */
QPixmap roundPixmap(const QImage &image, int side)
{
    QPixmap result(side, side);
    // A new pixmap has undefined pixels, and the corners outside the circle are not drawn on
    // later, so they have to be cleared first.
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    // Expanding makes the shorter side equal to `side`, and the negative offset centres what
    // sticks out. A picture of 100 x 50 with side 40 becomes 80 x 40 and is drawn at x = (40 - 80)
    // / 2 = -20, losing 20 pixels on the left and on the right.
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
    return result;
}

QFrame *divider(const QColor &color)
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    // HexArgb keeps the alpha of the colour, which the default form of `name()` drops.
    line->setStyleSheet(u"background: %1;"_s.arg(color.name(QColor::HexArgb)));
    return line;
}

// Answers the controller's questions with the shared dialogs, over a widget that can be exchanged
// later. The widget is held weakly: once it is destroyed the dialogs get null instead of a
// dangling pointer.
class DialogPrompts final : public NotificationsPrompts {
public:
    explicit DialogPrompts(QWidget *context) : m_context(context) {}
    void setContext(QWidget *context) { m_context = context; }

    QCoro::Task<QString> askText(QString title, QString cancelLabel, QString confirmLabel, QString text) override
    {
        co_return co_await showTextInputDialog(m_context.data(), title, cancelLabel, confirmLabel, text);
    }
    QCoro::Task<bool> askYesNo(QString title, QString text, QString yesLabel, QString noLabel) override
    {
        co_return co_await showYesNoDialog(m_context.data(), title, text, yesLabel, noLabel);
    }
    QCoro::Task<> tell(QString title, QString text) override
    {
        // The shared dialog takes the text before the title, the reverse of `tell`.
        co_await showMessageDialog(m_context.data(), text, title);
    }

private:
    QPointer<QWidget> m_context;
};

} // namespace

NotificationsView::NotificationsView(NotificationsDialogController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(u"notificationsView"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget;
    m_cards = new QVBoxLayout(m_column);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(0);
    // The stretch stays the last item of the layout for good: it holds a short list at the top,
    // and `rebuild` and `buildMore` both count on it being there.
    m_cards->addStretch(1);
    m_scroll->setWidget(m_column);
    // setWidget turns the content's background filling on; the cards lie on the dialog's colour.
    m_column->setAutoFillBackground(false);
    m_scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    layout->addWidget(m_scroll);
    // The next batch is built one view height before the end. With a maximum of 3000 and a view
    // 800 high that begins at value 2200, before the user reaches the last card.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= m_scroll->verticalScrollBar()->maximum() - height())
            buildMore(kBatch);
    });
    // The constructor builds no card itself; cards come from `rebuild`, run by this signal or by
    // `applyScale`.
    connect(&m_controller, &NotificationsDialogController::changed, this, &NotificationsView::rebuild);
    followUiScale(this, [this] { applyScale(); });
}

void NotificationsView::applyScale()
{
    const int icon = int(std::lround(30 * scaleIcon()));
    const int picture = int(std::lround(40 * scaleIcon()));
    // Scales that round to the same sizes need no new cards: 1.5 gives 45 and 60. The test of
    // `m_built` lets a view without cards through, since at scale 1 the sizes equal the initial 30
    // and 40 and nothing would be built.
    if (icon == m_iconSize && picture == m_pictureSize && m_built > 0)
        return;
    m_iconSize = icon;
    m_pictureSize = picture;
    rebuild();
}

int NotificationsView::builtCards() const
{
    return m_built;
}

QWidget *NotificationsView::card(const QString &id) const
{
    // The cards are direct children of the column, named in `buildCard`; the search does not go
    // down into their contents.
    return m_column->findChild<QWidget *>(u"card-"_s + id, Qt::FindDirectChildrenOnly);
}

void NotificationsView::rebuild()
{
    // As many cards as before are built again, so that a user who scrolled to 40 cards does not
    // fall back to 20. An empty view asks for one batch.
    const int keep = std::max(m_built, kBatch);
    // Stops at one item, the stretch. `takeAt` only takes the item out of the layout, so the
    // widget and the item are both deleted here.
    while (m_cards->count() > 1) {
        QLayoutItem *item = m_cards->takeAt(0);
        delete item->widget();
        delete item;
    }
    m_built = 0;
    buildMore(keep);
}

void NotificationsView::buildMore(int count)
{
    const auto &entries = m_controller.entries();
    // `m_built` is both the number of cards and the index of the next entry. With 45 entries and
    // 40 built, a batch of 20 ends at 45; at the end of the list the loop does nothing.
    const int until = std::min(int(entries.size()), m_built + count);
    for (; m_built < until; ++m_built)
        m_cards->insertWidget(m_cards->count() - 1, buildCard(entries[m_built]));
}

// Builds a card from the state the entry has now. The card does not follow the entry afterwards; a
// change shows only because `rebuild` replaces it.
QWidget *NotificationsView::buildCard(const std::shared_ptr<NotificationData> &entry)
{
    const NotificationData &n = *entry;
    const QString id = n.id;
    auto *outer = new QWidget;
    outer->setObjectName(u"card-"_s + id);
    auto *outerLayout = new QVBoxLayout(outer);
    // The layout of the column has no spacing, so these margins make the gaps: 8 below one card
    // and 8 above the next give 16.
    outerLayout->setContentsMargins(8, 8, 8, 8);
    auto *card = new RoundedCard(AppColors::cardBackground);
    outerLayout->addWidget(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);

    // 1-3: the sender's picture and the title, the sender, the date.
    auto *titleRow = new QHBoxLayout;
    if (!n.sharedUserImageUint8ListString.isEmpty()) {
        const QImage image = decodePictureText(n.sharedUserImageUint8ListString);
        // A text that yields no picture leaves out the label and its gap too, so the title starts
        // at the left edge.
        if (!image.isNull()) {
            auto *picture = new QLabel;
            picture->setObjectName(u"senderPicture"_s);
            picture->setPixmap(roundPixmap(image, m_pictureSize));
            picture->setFixedSize(m_pictureSize, m_pictureSize);
            titleRow->addWidget(picture);
            titleRow->addSpacing(10);
        }
    }
    QLabel *title = readStateText(n.messageTitle, n.read, true);
    title->setObjectName(u"title"_s);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    QLabel *sender = readStateText(n.sharedUserName, n.read, true);
    sender->setObjectName(u"sender"_s);
    column->addWidget(sender);
    column->addWidget(readStateText(toBackendDateText(n.notificationDateTime), n.read, true));

    // 4: read toggle and delete.
    auto *actions = new QHBoxLayout;
    auto *readToggle = new IconButton(n.read ? Icon::markedRead : Icon::markedUnread, m_iconSize);
    readToggle->setObjectName(u"readToggle"_s);
    readToggle->setColor(AppColors::white);
    // The handlers copy the id and look the entry up again on each click, so they hold no
    // reference into the list.
    connect(readToggle, &QAbstractButton::clicked, this, [this, id] { m_controller.toggleRead(id); });
    auto *remove = new IconButton(Icon::deleteForever, m_iconSize);
    remove->setObjectName(u"deleteButton"_s);
    remove->setColor(AppColors::white);
    connect(remove, &QAbstractButton::clicked, this, [this, id] { fireAndForget(m_controller.deleteEntry(id)); });
    actions->addWidget(readToggle);
    actions->addWidget(remove);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addWidget(divider(AppColors::amber));

    // Makes a button whose click calls `action` with the controller and this entry's id. The
    // action is copied into the connection, because this lambda is gone when the click comes.
    auto button = [this, id](Icon icon, const QString &name, auto action) {
        auto *b = new IconButton(icon, m_iconSize);
        b->setObjectName(name);
        b->setColor(AppColors::white);
        connect(b, &QAbstractButton::clicked, this, [this, id, action] { action(m_controller, id); });
        return b;
    };
    // One action serves all five kinds that can be accepted; the controller decides by the class
    // of the entry.
    auto accept = [](NotificationsDialogController &c, const QString &i) { c.accept(i); };
    // The contents of all seven sections are created for every card; the gate is given the entry's
    // class and the one its section stands for.
    auto section = [&](NotificationClass shown, QWidget *child) {
        column->addWidget(new NotificationClassGate(n.notificationClass, shown, child));
    };
    // With `stretchFirst` the first widget, a text, takes the free width and pushes the button to
    // the far end. Without it a stretch at the end keeps the buttons together at the start.
    auto row = [](std::initializer_list<QWidget *> widgets, bool stretchFirst) {
        auto *box = new QWidget;
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        bool first = true;
        for (QWidget *w : widgets) {
            layout->addWidget(w, first && stretchFirst ? 1 : 0);
            first = false;
        }
        if (!stretchFirst)
            layout->addStretch(1);
        return box;
    };

    // 6-12: the one section of the entry's class.
    section(NotificationClass::actualPositionShare,
            row({button(Icon::acceptPositionShare, u"acceptButton"_s, accept),
                 button(Icon::stopPositionShare, u"stopButton"_s,
                        [](NotificationsDialogController &c, const QString &i) { c.stopPositionShare(i); })},
                false));
    section(NotificationClass::carShare,
            row({readStateText(n.carDescriptionShared, n.read, false), button(Icon::carMultiple, u"acceptButton"_s, accept)},
                true));
    section(NotificationClass::placeShare,
            row({readStateText(n.placeDescriptionShared, n.read, false),
                 button(Icon::starBoxMultiple, u"acceptButton"_s, accept)},
                true));
    section(NotificationClass::routeShare,
            row({readStateText(n.routeDescriptionShared, n.read, false),
                 button(Icon::mapMarkerMultiple, u"acceptButton"_s, accept)},
                true));
    section(NotificationClass::trustedUserAdded, row({button(Icon::accountCheck, u"acceptButton"_s, accept)}, false));
    {
        QWidget *play = button(Icon::play, u"playButton"_s, [](NotificationsDialogController &c, const QString &i) {
            fireAndForget(c.play(i));
        });
        // Pausing needs no id, as the dialog has one player for all entries. A new player state
        // reaches this button through `changed` and a rebuild.
        QWidget *pause = button(Icon::pause, u"pauseButton"_s,
                                [](NotificationsDialogController &c, const QString &) { c.togglePause(); });
        pause->setVisible(m_controller.pauseShown());
        section(NotificationClass::audioMessage, row({play, pause}, false));
    }
    {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        QLabel *text = readStateText(n.messageText, n.read, false);
        text->setObjectName(u"messageText"_s);
        layout->addWidget(text);
        layout->addWidget(divider(AppColors::white));
        auto *reply = button(Icon::reply, u"replyButton"_s, [](NotificationsDialogController &c, const QString &i) {
            fireAndForget(c.reply(i));
        });
        // The button takes its direction from the message, not from the language of the
        // application.
        reply->setLayoutDirection(n.messageText.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        layout->addWidget(reply, 0, Qt::AlignLeft);
        section(NotificationClass::textMessage, box);
    }
    return outer;
}

QCoro::Task<> showNotificationsDialog(QWidget *context, QString title)
{
    // Declared before the controller and so destroyed after it, which keeps the controller's
    // reference valid.
    DialogPrompts prompts(context);
    auto controller = std::make_unique<NotificationsDialogController>(prompts, audioDevices().makePlayer());
    auto *view = new NotificationsView(*controller);
    // From here on questions open over the view; the caller's widget only served until the view
    // existed.
    prompts.setContext(view);
    QSize size(600, 900);
    if (context && context->window())
        size = context->window()->size();
    auto *dialog = new AppDialog(title, view, size);
    dialog->setObjectName(u"notificationsDialog"_s);
    IconButton *close = makeCloseIconButton(dialog);
    close->setObjectName(u"closeButton"_s);
    NotificationsDialogController *raw = controller.get();
    // The button goes through the controller, so that the choice is cleared and the player stopped
    // before the dialog finishes.
    QObject::connect(close, &QAbstractButton::clicked, raw, [raw] { raw->close(); });
    // Accepting, stopping a share and closing all end here with the same result; only `choice()`
    // tells them apart.
    QObject::connect(raw, &NotificationsDialogController::closeRequested, dialog, [dialog] { dialog->finish(true); });
    dialog->addAction(close);
    co_await showAppDialog(context, dialog);
    // Written even when no choice was made, so a selection left from an earlier dialog is not
    // taken for a new one.
    globalLists().shareSelection = controller->choice().value_or(ShareSelection());
    // Accepting a share does not stop the player, so it is done here for the ways out that bypass
    // `close()`.
    if (controller->player())
        controller->player()->stop();
}

} // namespace velumo
