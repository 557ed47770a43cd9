/*
 * Builds the common frame of the account screens and carries out their moves to other screens. The
 * content sits in a translucent body inside the overlay host, and the screen itself paints the
 * background behind it. Closing and going to the home screen share one flag, so only the first of
 * them takes effect and the screen counts as not shown from then on. Registration and password
 * change open from here without setting that flag. The helpers at the end make the cards and
 * tappable rows that fill such a screen.
 */
#include "app/account_screen.h"

#include "app/home_screen.h"
#include "app/password_change_screen.h"
#include "app/registration_screen.h"
#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/app_theme.h"
#include "ui/icon_button.h"
#include "ui/loading_overlay.h"
#include "ui/rounded_fill.h"
#include "ui/scale_transition.h"
#include "ui/screen_stack.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

AccountScreen::AccountScreen(const QString &backgroundAsset, bool hasBackButton, QWidget *parent)
    : QWidget(parent), m_background(backgroundAsset)
{
    auto *body = new QWidget;
    // Lets the background picture, which the screen paints beneath this widget, show through.
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *appBar = m_appBar = new QWidget;
    appBar->setObjectName(u"accountAppBar"_s);
    fillBackground(appBar, AppColors::barBackground);
    auto *barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(8, 8, 8, 8);
    barRow->setSpacing(8);
    if (hasBackButton) {
        m_back = new IconButton(Icon::arrowLeft);
        m_back->setObjectName(u"backButton"_s);
        barRow->addWidget(m_back);
        connect(m_back, &IconButton::clicked, this, [this] { close(); });
    }
    m_title = new QLabel;
    m_title->setObjectName(u"screenTitle"_s);
    AppTextStyles::title().applyTo(m_title);
    // The stretch gives the title all the width the back button leaves.
    barRow->addWidget(m_title, 1);
    column->addWidget(appBar);

    m_bodyLayout = new QVBoxLayout;
    m_bodyLayout->setContentsMargins(12, 12, 12, 12);
    m_bodyLayout->setSpacing(12);
    column->addLayout(m_bodyLayout, 1);

    m_host = wrapWithLoadingOverlay(body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_host);
    // The back button is missing on some screens, hence the null check. At an icon scale of 1.25
    // the glyph is 24 * 1.25 = 30 pixels; other results are rounded to whole pixels.
    followUiScale(this, [this] {
        if (m_back != nullptr)
            m_back->setGlyphSize(int(std::lround(24 * scaleIcon())));
    });
}

AccountScreen::~AccountScreen() = default;

void AccountScreen::setTitle(const QString &title)
{
    m_title->setText(title);
}

void AccountScreen::setFrameShown(bool shown)
{
    m_frameShown = shown;
    m_appBar->setVisible(shown);
    // The picture is painted by this widget and not by a child, so it needs its own repaint when
    // the flag changes.
    update();
}

void AccountScreen::paintEvent(QPaintEvent *)
{
    // The temporary painter ends with this statement, so it is no longer active on the widget when
    // the picture is drawn. The fill comes first and shows wherever the picture does not cover.
    QPainter(this).fillRect(rect(), AppColors::background);
    // Covers the whole window, cropping what does not fit; until the picture of this size is decoded,
    // the one of the former size, or the plain background.
    if (m_frameShown)
        paintCentred(*this, m_background, Qt::KeepAspectRatioByExpanding);
}

void AccountScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first field takes the focus, so typing starts there and no button is highlighted.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs from the event loop, once the show event has been handled. With `this` as the
            // context the call is dropped if the screen is destroyed before. A field that is
            // hidden by then is passed over.
            if (QWidget *field = initialFocus(); field != nullptr && field->isVisible())
                field->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool AccountScreen::isShown() const
{
    if (m_closed)
        return false;
    // A screen that is on no stack, such as one shown by itself, counts as shown until it is
    // closed. On a stack its presence is enough, even with another screen on top.
    const ScreenStack *stack = ScreenStack::of(const_cast<AccountScreen *>(this));
    return stack == nullptr || stack->indexOf(this) >= 0;
}

QCoro::Task<> AccountScreen::showMessage(QString title, QString text)
{
    // The dialog takes the text before the title, the reverse of this method. Both are strings, so
    // swapping them would still compile.
    co_await showMessageDialog(this, std::move(text), std::move(title));
}

QCoro::Task<bool> AccountScreen::askYesNo(QString title, QString text, QString yesLabel, QString noLabel)
{
    co_return co_await showYesNoDialog(this, std::move(title), std::move(text), std::move(yesLabel),
                                       std::move(noLabel));
}

void AccountScreen::showOverlay()
{
    m_host->showOverlay();
}

void AccountScreen::hideOverlay()
{
    m_host->hideOverlay();
}

void AccountScreen::close()
{
    if (m_closed)
        return;
    // Set before the call, so a second request that arrives while the screen is closing returns at
    // once and `isShown` already answers false.
    m_closed = true;
    closeScreen(this);
}

void AccountScreen::openHomeScreen()
{
    // After `close` this does nothing, so a log-in that finishes late cannot bring up the home
    // screen.
    if (m_closed)
        return;
    m_closed = true;
    replaceScreen(this, new HomeScreen());
}

void AccountScreen::openRegistration()
{
    // `m_closed` stays false because this screen remains open for the user to come back to. The
    // method does not wait for the new screen to finish.
    fireAndForget(navigateWithScaleTransition(this, new RegistrationScreen()));
}

void AccountScreen::openPasswordChange()
{
    fireAndForget(navigateWithScaleTransition(this, new PasswordChangeScreen()));
}

namespace {

/** The account screens' card: translucent, rounded, without a shadow. */
class AccountCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Only the rounded shape is filled, so the corners show what lies behind the card.
        QPainter painter(this);
        fillRoundedRect(painter, rect(), 10, AppColors::cardBackground);
    }
};

} // namespace

QWidget *makeCard(QWidget *parent)
{
    // The card comes without a layout; the caller sets one on it.
    auto *card = new AccountCard(parent);
    card->setObjectName(u"card"_s);
    return card;
}

QPushButton *makeActionRow(Icon icon, const QString &text, QWidget *parent)
{
    auto *row = new QPushButton(text, parent);
    // The pixmap is drawn anew for each scale and for the display's pixel ratio, which keeps it
    // sharp. The icon size has to follow, since the button would otherwise draw the icon at its
    // style's default size.
    followUiScale(row, [row, icon] {
        const int size = int(std::lround(24 * scaleIcon()));
        row->setIcon(QIcon(iconPixmap(icon, size, Qt::white, row->devicePixelRatioF())));
        row->setIconSize(QSize(size, size));
    });
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    AppTextStyles::body().applyTo(row);
    row->setProperty("actionRow", true);
    useThemedLook(row, ThemedPart::actionRow);
    return row;
}

} // namespace velumo
