/*
 * Shows a route's stops as cards, one at a time, paged by arrows or sideways swipes with a short
 * slide. refresh() works out all figures anew from the route, the current car and the global
 * lists, matches the number of cards to them and fills the cards; placeCards() then puts them in
 * position. m_page is the card shown or coming in and m_leaving the one sliding out, -1 at rest;
 * both index the cards and their figures alike. The cards report their buttons through callbacks,
 * and a state-of-charge button changes the car and refreshes.
 */
#include "screens/route/route_stop_overview.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "ui/app_colors.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/press_and_hold.h"
#include "ui/screen_frame.h"
#include "ui/scrolling_text.h"
#include "ui/ui_scale.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

constexpr int kLineIconSize = 18;
constexpr int kSocButtonSize = 40;
constexpr int kArrowSize = 30;
constexpr int kDotSize = 10;
constexpr int kDotSpacing = 3;
constexpr int kDotMargin = 10;
constexpr int kNameHeight = 30;
constexpr int kNameWidthInset = 90; ///< the name's box is the window's width less this
constexpr double kNameSpeed = 40.0; ///< pixels per second
constexpr int kNameGap = 150;
constexpr int kPagingMs = 300;
constexpr double kCardRadius = 2.0;

// Rounds to the nearest pixel and gives at least 1: size 18 at factor 1.25 is 22.5 and becomes 23.
int scaled(int size, double factor)
{
    return std::max(1, int(std::lround(size * factor)));
}

QLabel *lineLabel(const TextStyle &style)
{
    auto *label = new QLabel();
    label->setTextFormat(Qt::PlainText); // stop names may come from other users
    label->setMinimumWidth(1);           // a long line is cut at the card's edge instead of widening it
    style.applyTo(label);
    return label;
}

/** The stop's type on the figures' line: the figures after it keep their whole width, and when the
 *  line is too narrow for all of them the type is cut at the right with an ellipsis (its whole text
 *  stays the tool tip). */
class StopTypeLabel : public QLabel {
public:
    explicit StopTypeLabel(const TextStyle &style)
    {
        setTextFormat(Qt::PlainText);
        style.applyTo(this);
    }

    // The whole text is kept apart from the label's own, which may be the shortened one. An
    // unchanged text returns early and so costs no new layout on a refresh.
    void setWholeText(const QString &text)
    {
        if (text == m_whole)
            return;
        m_whole = text;
        setToolTip(text);
        // The size hint depends on the whole text, so the layout has to ask for it again. Until it
        // does, the text is fitted to the present width.
        updateGeometry();
        showFitting();
    }

    [[nodiscard]] QString wholeText() const { return m_whole; }

    // Measured from the whole text. Taken from the shown one, the hint would shrink with the first
    // cut and the label would not ask for its full width again.
    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        return {fontMetrics().horizontalAdvance(m_whole) + margins.left() + margins.right(),
                QLabel::sizeHint().height()};
    }

    // Lets the layout squeeze the label down to the ellipsis, or to the text itself where that is
    // narrower; an empty text needs only the margins.
    QSize minimumSizeHint() const override
    {
        const QMargins margins = contentsMargins();
        return {std::min(sizeHint().width(), fontMetrics().horizontalAdvance(u"\u2026"_s) + margins.left() +
                                                 margins.right()),
                QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        showFitting();
    }

    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        // A new font changes the width of the text without a resize, so the cut has to be worked
        // out again.
        if (event->type() == QEvent::FontChange)
            showFitting();
    }

private:
    void showFitting()
    {
        // Setting the text can make the layout ask for the hints again, but their widths come from
        // m_whole and stay the same, so a cut does not lead to a further resize.
        QLabel::setText(fontMetrics().elidedText(m_whole, Qt::ElideRight, contentsRect().width()));
    }

    QString m_whole;
};

/** A figure that is shown whole: its line gives room to it before the stop's type. */
QLabel *figureLabel(const TextStyle &style)
{
    auto *label = new QLabel();
    label->setTextFormat(Qt::PlainText);
    // With this policy the hint's width is also the least width, so the layout takes missing room
    // from the type label instead.
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    style.applyTo(label);
    return label;
}

QColor chargePointsColor(ChargePointsState state)
{
    switch (state) {
    case ChargePointsState::unknown:
        return AppColors::white;
    case ChargePointsState::none:
        return AppColors::red;
    case ChargePointsState::one:
        return AppColors::amber;
    case ChargePointsState::several:
        return AppColors::green;
    }
    // Reached only by a value outside the four states, which is shown like unknown.
    return AppColors::white;
}

// Chooses by the same states as chargePointsColor(). Change the two together, or the station icon
// and the text beside it show different states.
const TextStyle &chargePointsStyle(ChargePointsState state)
{
    switch (state) {
    case ChargePointsState::unknown:
        return AppTextStyles::body();
    case ChargePointsState::none:
        return AppTextStyles::bodyRed();
    case ChargePointsState::one:
        return AppTextStyles::bodyAmber();
    case ChargePointsState::several:
        return AppTextStyles::bodyGreen();
    }
    return AppTextStyles::body();
}

/** A round button with a short text on the state-of-charge colour. */
class SocAdjustButton : public QAbstractButton {
public:
    explicit SocAdjustButton(const QString &text)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setSide(kSocButtonSize);
    }

    void setSide(int side)
    {
        setFixedSize(side, side);
        QFont bold = AppTextStyles::bodyBoldBlack().font();
        // The text is three tenths of the side in whole pixels: 40 gives 12, and 33 gives 9. The
        // lower bound keeps a tiny button from a font size of 0, which Qt does not accept.
        bold.setPixelSize(std::max(1, side * 3 / 10));
        setFont(bold);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? AppColors::socAdjust.darker(120) : AppColors::socAdjust);
        // Half a pixel inside the widget on each side, so that the smoothed edge of the circle is
        // not cut off.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(AppColors::black);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

/** Takes every press on the panel that no button of it takes, so that a long press and a sideways
 *  swipe can be told. It draws nothing and never clicks anything. */
class PressSurface : public QAbstractButton {
public:
    /** A release at least this far sideways from its press pages the cards. */
    static constexpr int kSwipeDistance = 40;
    /** Called with the sideways distance of a swipe (negative: to the left). */
    std::function<void(int)> onSwipe;

    PressSurface()
    {
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); // a button would keep to its hint
    }

protected:
    void paintEvent(QPaintEvent *) override {}
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressX = event->position().x();
        QAbstractButton::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press at 150 released at 100 gives -50, which is far enough and counts as a swipe to
        // the left; 30 pixels either way do nothing. The button's own release handling is finished
        // before the callback starts the paging.
        const int distance = int(std::lround(event->position().x() - m_pressX));
        QAbstractButton::mouseReleaseEvent(event);
        if (std::abs(distance) >= kSwipeDistance && onSwipe)
            onSwipe(distance);
    }

private:
    double m_pressX = 0.0;
};

} // namespace

/** The page dots under the cards: one per card, the shown one filled. */
class PageDots : public QWidget {
public:
    PageDots() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed); }

    void setPages(int count, int current)
    {
        m_count = count;
        m_current = current;
        update();
    }
    void setDotSize(int size)
    {
        m_size = size;
        // The margin is added above and below: a dot of 10 gives a height of 40 - 10 = 30.
        setFixedHeight(m_size + 2 * kDotMargin);
        update();
    }
    [[nodiscard]] int current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Each dot takes its size and the spacing on both sides, 10 + 6 = 16. Three dots need 48,
        // so in a width of 100 the first starts at 26 + 3 = 29 and the others at 45 and 61, which
        // leaves 29 free at the right too.
        const int step = m_size + 2 * kDotSpacing;
        double x = (width() - m_count * step) / 2.0 + kDotSpacing;
        for (int i = 0; i < m_count; ++i, x += step) {
            painter.setBrush(i == m_current ? AppColors::white : QColor(255, 255, 255, 90));
            painter.drawEllipse(QRectF(x, kDotMargin, m_size, m_size));
        }
    }

private:
    int m_count = 0;
    int m_current = 0;
    int m_size = kDotSize;
};

/** One stop's card. It shows the figures it is given and reports its buttons through callbacks. */
class StopCard : public RoundedCard {
public:
    // Both callbacks may stay unset; the buttons then do nothing.
    std::function<void(SocButton)> onSocButton;
    std::function<void()> onSocLabel;

    explicit StopCard(QWidget *parent) : RoundedCard(AppColors::background, parent)
    {
        setRadius(kCardRadius);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 2, 8, 2);
        column->setSpacing(1);

        auto *nameRow = new QHBoxLayout();
        nameRow->setSpacing(0);
        m_measurement = new IconView(Icon::measurementActive, kLineIconSize, AppColors::red);
        nameRow->addWidget(m_measurement);
        m_measurementGap = new QWidget();
        m_measurementGap->setFixedWidth(10);
        nameRow->addWidget(m_measurementGap);
        m_name = new ScrollingText(QString(), kNameSpeed, kNameGap);
        m_name->setTextStyle(AppTextStyles::subtitle());
        m_name->setBackground(AppColors::background);
        nameRow->addWidget(m_name, 1);
        nameRow->addStretch(0);
        column->addLayout(nameRow);

        // Adds a line of icon and text and hands the new label out through `label`. The icon also
        // goes into m_icons, through which applyScale() reaches it later.
        const auto iconLine = [&](Icon icon, QLabel *&label) {
            auto *row = new QHBoxLayout();
            row->setSpacing(6);
            auto *view = new IconView(icon, kLineIconSize, AppColors::white);
            m_icons.append(view);
            row->addWidget(view);
            label = lineLabel(AppTextStyles::body());
            row->addWidget(label, 1);
            column->addLayout(row);
        };
        iconLine(Icon::legDistance, m_leg);
        iconLine(Icon::totalDistance, m_destination);

        auto *typeRow = new QHBoxLayout();
        typeRow->setSpacing(4);
        m_type = new StopTypeLabel(AppTextStyles::bodyBold());
        m_type->setObjectName(u"stop_type"_s);
        typeRow->addWidget(m_type);
        m_station = new IconView(Icon::evStation, kLineIconSize, AppColors::white);
        m_icons.append(m_station);
        typeRow->addWidget(m_station);
        m_chargePoints = figureLabel(AppTextStyles::body());
        m_chargePoints->setObjectName(u"stop_charge_points"_s);
        typeRow->addWidget(m_chargePoints);
        m_soc = figureLabel(AppTextStyles::body());
        m_soc->setObjectName(u"stop_soc"_s);
        // The stretch gives this label the spare width, which keeps the type, the icon and the
        // figures together at the left.
        typeRow->addWidget(m_soc, 1);
        column->addLayout(typeRow);

        auto *socRow = new QHBoxLayout();
        socRow->setSpacing(6);
        socRow->addStretch(1);
        // The lambda runs long after this helper has returned, so it takes `button` by value.
        const auto socButton = [&](const QString &text, SocButton button, const QString &objectName) {
            auto *widget = new SocAdjustButton(text);
            widget->setObjectName(objectName);
            QObject::connect(widget, &QAbstractButton::clicked, this, [this, button] {
                if (onSocButton)
                    onSocButton(button);
            });
            m_socButtons.append(widget);
            socRow->addWidget(widget);
        };
        socButton(u"-10"_s, SocButton::minus10, QString());
        socButton(u"-1"_s, SocButton::minus1, u"soc_field_minus_1"_s);
        m_socLabel = new QPushButton();
        m_socLabel->setObjectName(u"soc_label"_s);
        m_socLabel->setFocusPolicy(Qt::NoFocus);
        m_socLabel->setCursor(Qt::PointingHandCursor);
        m_socLabel->setStyleSheet(u"QPushButton { border: none; background: transparent; color: white; "
                                  "padding: 0px 4px; }"_s);
        m_socLabel->setFont(AppTextStyles::bodyBold().font());
        QObject::connect(m_socLabel, &QPushButton::clicked, this, [this] {
            if (onSocLabel)
                onSocLabel();
        });
        socRow->addWidget(m_socLabel);
        socButton(u"1+"_s, SocButton::plus1, u"soc_field_plus_1"_s);
        socButton(u"10+"_s, SocButton::plus10, u"soc_field_plus_10"_s);
        socRow->addStretch(1);
        column->addLayout(socRow);
        column->addStretch(1);
        // Last, because it sizes the name and the icons and buttons collected above.
        applyScale();
    }

    // Puts one stop's figures into the existing widgets, so a card can be used again for another
    // stop. The text on the button between the adjusting ones comes separately, since it does not
    // belong to a single stop.
    void showFigures(const StopCardFigures &card, bool measurementActive, const QString &socLabel)
    {
        m_measurement->setVisible(measurementActive);
        m_measurementGap->setVisible(measurementActive);
        m_name->setText(card.name);
        m_leg->setText(card.legLine);
        m_destination->setText(card.destinationLine);
        m_type->setWholeText(card.typeLabel);
        m_station->setVisible(card.showsChargePoints);
        m_chargePoints->setVisible(card.showsChargePoints);
        // While the charge points are hidden their old text and colour stay as they were; both are
        // set again whenever they are shown.
        if (card.showsChargePoints) {
            m_station->setColor(chargePointsColor(card.chargePointsState));
            m_chargePoints->setText(card.chargePoints);
            chargePointsStyle(card.chargePointsState).applyTo(m_chargePoints);
        }
        m_soc->setText(card.socText);
        m_socLabel->setText(socLabel);
    }

    // The bound at 0 matters for a window narrower than the inset, where the difference would be
    // negative; 300 pixels leave 210 for the name.
    void setNameWidth(int width) { m_name->setMaximumWidth(std::max(0, width)); }

    // Icons and buttons follow the icon scale, the name's height the font scale. The measurement
    // icon is set by itself because it is not in m_icons.
    void applyScale()
    {
        const int icon = scaled(kLineIconSize, scaleIcon());
        m_measurement->setIconSize(icon);
        for (IconView *view : std::as_const(m_icons))
            view->setIconSize(icon);
        for (SocAdjustButton *button : std::as_const(m_socButtons))
            button->setSide(scaled(kSocButtonSize, scaleIcon()));
        m_name->setFixedHeight(scaled(kNameHeight, scaleFont()));
    }

private:
    IconView *m_measurement;
    QWidget *m_measurementGap;
    ScrollingText *m_name;
    QLabel *m_leg = nullptr;
    QLabel *m_destination = nullptr;
    StopTypeLabel *m_type;
    IconView *m_station;
    QLabel *m_chargePoints;
    QLabel *m_soc;
    QPushButton *m_socLabel;
    QList<IconView *> m_icons;
    QList<SocAdjustButton *> m_socButtons;
};

RouteStopOverview::RouteStopOverview(std::shared_ptr<RouteData> route, bool measurementActive,
                                     bool speedCameraAhead, QWidget *parent)
    : QWidget(parent), m_route(std::move(route)), m_measurementActive(measurementActive),
      m_speedCameraAhead(speedCameraAhead), m_clock([] { return QDateTime::currentDateTime(); })
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = new PressSurface();
    m_surface = surface;
    outer->addWidget(m_surface);
    // A swipe to the left brings the next card in from the right, as the arrows do.
    surface->onSwipe = [this](int distance) { distance < 0 ? showNextPage() : showPreviousPage(); };
    m_hold = PressAndHold::attach(surface);
    connect(m_hold, &PressAndHold::longPressed, this, &RouteStopOverview::longPressed);

    // The whole content lies inside the press surface, so a press that the widgets above do not
    // take goes up to it as their parent.
    auto *column = new QVBoxLayout(m_surface);
    column->setContentsMargins(4, 4, 4, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout();
    row->setSpacing(2);
    m_previous = new IconButton(Icon::arrowLeft, kArrowSize);
    m_previous->setPadding(0);
    m_next = new IconButton(Icon::arrowRight, kArrowSize);
    m_next->setPadding(0);
    connect(m_previous, &IconButton::clicked, this, &RouteStopOverview::showPreviousPage);
    connect(m_next, &IconButton::clicked, this, &RouteStopOverview::showNextPage);
    m_viewport = new QWidget();
    m_viewport->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The cards are placed by hand, not by a layout, so the viewport's resizes have to be watched
    // to place them anew.
    m_viewport->installEventFilter(this);
    // Aligned, so that the arrows' own height does not limit the row's.
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    row->addWidget(m_viewport, 1);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
    column->addLayout(row, 1);
    m_dots = new PageDots();
    column->addWidget(m_dots);

    // Unlike the stop cards it is made once and kept; placeCards() shows or hides it.
    m_reachedCard = new RoundedCard(AppColors::background, m_viewport);
    m_reachedCard->setRadius(kCardRadius);
    auto *reachedColumn = new QVBoxLayout(m_reachedCard);
    auto *reached = new QLabel(globalData().languageTexts.destinationReached);
    reached->setAlignment(Qt::AlignCenter);
    AppTextStyles::title().applyTo(reached);
    reachedColumn->addWidget(reached);

    // The warning stands over the cards, whichever is shown, the "Destination reached!" one too.
    auto *warning = new QWidget(m_viewport);
    warning->setObjectName(u"speed_camera_warning"_s);
    // A plain QWidget paints a style sheet's background only with this attribute. The object name
    // in the sheet's selector keeps the style away from the icon and the text inside.
    warning->setAttribute(Qt::WA_StyledBackground);
    warning->setStyleSheet(u"#speed_camera_warning { background: #F44336; border-radius: 4px; }"_s);
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(6, 2, 8, 2);
    warningRow->setSpacing(4);
    warningRow->addWidget(new IconView(Icon::alert, kLineIconSize, AppColors::white));
    auto *warningText = new QLabel(globalData().languageTexts.speedCameraAhead);
    AppTextStyles::bodyBold().applyTo(warningText);
    warningRow->addWidget(warningText);
    m_cameraWarning = warning;

    // Runs a progress from 0 to 1, which placeCards() turns into positions.
    m_slide = new QVariantAnimation(this);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(kPagingMs);
    // The "ease" curve of the web: quick at first, gently to rest.
    QEasingCurve ease(QEasingCurve::BezierSpline);
    ease.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    m_slide->setEasingCurve(ease);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        placeCards(value.toDouble());
    });
    // Qt sends this when the slide has run to its end, not when stop() cuts it. Code that stops
    // the slide therefore has to set m_leaving itself.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        m_leaving = -1;
        placeCards(1.0);
    });

    // Needs the viewport, the dots, the warning, the slide and the clock, so it comes after all of
    // them are made.
    refresh();
    followUiScale(this, [this] { applyScale(); });
}

RouteStopOverview::~RouteStopOverview() = default;

void RouteStopOverview::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    // The figures depend on the time, so the new clock has to be read at once.
    refresh();
}

void RouteStopOverview::setHoldTime(std::chrono::milliseconds holdTime)
{
    m_hold->setHoldTime(holdTime);
}

int RouteStopOverview::pageCount() const
{
    return int(m_figures.cards.size());
}

// The card at m_page, which during a slide is the one coming in. Without any cards the lookup
// gives null.
QWidget *RouteStopOverview::currentCard() const
{
    if (m_figures.destinationReached())
        return m_reachedCard;
    return m_cards.value(m_page);
}

QWidget *RouteStopOverview::pageDots() const
{
    return m_dots;
}

void RouteStopOverview::rebuild(std::shared_ptr<RouteData> route, bool measurementActive, bool speedCameraAhead)
{
    m_route = std::move(route);
    m_measurementActive = measurementActive;
    m_speedCameraAhead = speedCameraAhead;
    refresh();
}

void RouteStopOverview::refresh()
{
    // Taken before the figures are replaced, as it names the stop in the old list. On the first
    // call there are no cards and it stays empty.
    const QString shownPoint = m_page < m_figures.cards.size() ? m_figures.cards[m_page].routePointId : QString();
    // Without a current car a default one stands in, so the figures can still be worked out; a
    // missing route is replaced in the same way below.
    const std::shared_ptr<CarData> car = globalLists().currentCar ? globalLists().currentCar
                                                                    : std::make_shared<CarData>();
    const RouteData noRoute;
    m_figures = stopOverviewFigures(m_route ? *m_route : noRoute, *car, globalLists().globalParameters,
                                    globalLists().routeChargingStationDetails, m_clock(),
                                    globalData().languageTexts);

    const int count = pageCount();
    // Existing cards are used again: going from 3 stops to 5 adds two, going to 1 takes two from
    // the end. A new card stays hidden until placeCards() gives it a position.
    while (m_cards.size() < count) {
        auto *card = new StopCard(m_viewport);
        card->onSocButton = [this](SocButton button) { pressSocButton(button); };
        card->onSocLabel = [this] { toggleObd(); };
        card->hide();
        m_cards.append(card);
    }
    while (m_cards.size() > count) {
        // Later: the card may be the one whose button runs this.
        StopCard *card = m_cards.takeLast();
        card->hide();
        card->deleteLater();
    }
    for (int i = 0; i < count; ++i)
        m_cards[i]->showFigures(m_figures.cards[i], m_measurementActive, m_figures.socLabel);

    // The card shown stays shown: found again by its point, else the same place in the row.
    int page = std::clamp(m_page, 0, std::max(0, count - 1));
    // With stops A, B, C and B shown at 1, the loss of A leaves B at 0, and the page follows it
    // there. If nothing matches, the clamped page stays: page 4 of 3 cards becomes 2. Should a
    // point occur twice, the later one wins.
    for (int i = 0; i < count; ++i)
        if (!shownPoint.isEmpty() && m_figures.cards[i].routePointId == shownPoint)
            page = i;
    // A slide under way goes on through a refresh as long as its page keeps its place and the
    // leaving card still exists. Otherwise it ends here, since its indexes would mean other cards
    // or none.
    if (page != m_page || m_leaving >= count) {
        m_slide->stop();
        m_leaving = -1;
    }
    m_page = page;

    const bool paging = count > 1;
    m_previous->setVisible(paging);
    m_next->setVisible(paging);
    m_dots->setVisible(paging);
    m_dots->setPages(count, m_page);
    m_cameraWarning->setVisible(m_speedCameraAhead);
    // A running slide keeps its present progress, so a refresh does not make the cards jump; at
    // rest the shown card fills the viewport.
    placeCards(m_leaving >= 0 ? m_slide->currentValue().toDouble() : 1.0);
}

void RouteStopOverview::showNextPage()
{
    // Wraps around: after page 2 of 3 comes (2 + 1) % 3 = 0. The test also keeps the remainder
    // from dividing by zero when there are no cards.
    if (pageCount() > 1)
        slideTo((m_page + 1) % pageCount(), 1);
}

void RouteStopOverview::showPreviousPage()
{
    // The count is added because -1 % 3 is -1 in C++; from page 0 of 3 this gives 2.
    if (pageCount() > 1)
        slideTo((m_page - 1 + pageCount()) % pageCount(), -1);
}

void RouteStopOverview::slideTo(int page, int direction)
{
    // A press during a slide cuts it short. The card that was coming in becomes the leaving one,
    // and the former leaving card is hidden unless it is the new target, as with two cards.
    m_slide->stop();
    m_leaving = m_page;
    m_page = page;
    m_direction = direction;
    m_dots->setPages(pageCount(), m_page);
    // Puts the new card just outside the edge before the slide starts. The page, the leaving card
    // and the direction must be set by then.
    placeCards(0.0);
    m_slide->start();
}

// Positions everything in the viewport for a progress from 0 to 1; with m_leaving at -1 the
// progress has no effect. At width 400, direction 1 and progress 0.25 the new card stands at 300
// and the leaving one at -100, so their edges touch all the way. Direction -1 mirrors this.
void RouteStopOverview::placeCards(double progress)
{
    const QRect area = m_viewport->rect();
    const bool reached = m_figures.destinationReached();
    m_reachedCard->setVisible(reached);
    // Set even while it is hidden, so that it has the right size as soon as it is shown.
    m_reachedCard->setGeometry(area);
    const int width = area.width();
    for (int i = 0; i < m_cards.size(); ++i) {
        StopCard *card = m_cards[i];
        card->setNameWidth(this->width() - kNameWidthInset);
        int x = 0;
        if (i == m_page)
            x = m_leaving >= 0 ? int(std::lround(m_direction * (1.0 - progress) * width)) : 0;
        else if (i == m_leaving)
            x = int(std::lround(-m_direction * progress * width));
        else {
            card->hide();
            continue;
        }
        card->setGeometry(area.translated(x, 0));
        card->show();
    }
    // Sized first, because its position is counted back from its own width to stay 6 pixels from
    // the right edge.
    m_cameraWarning->adjustSize();
    m_cameraWarning->move(area.right() - m_cameraWarning->width() - 6, 4);
    // Raised each time, since cards that refresh() adds later would otherwise lie above it.
    m_cameraWarning->raise();
}

bool RouteStopOverview::eventFilter(QObject *watched, QEvent *event)
{
    // The positions depend on the viewport's width. A resize in the middle of a slide keeps its
    // progress and only works out new distances.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        placeCards(m_leaving >= 0 ? m_slide->currentValue().toDouble() : 1.0);
    return QWidget::eventFilter(watched, event);
}

// The name's limit comes from this widget's width, not the viewport's, so it is set here as well
// as in placeCards().
void RouteStopOverview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (StopCard *card : std::as_const(m_cards))
        card->setNameWidth(width() - kNameWidthInset);
}

void RouteStopOverview::pressSocButton(SocButton button)
{
    const std::shared_ptr<CarData> &car = globalLists().currentCar;
    // The figures shown may come from the default car, but there is then nothing to change.
    if (!car)
        return;
    // Changes the shared car itself, so everything that holds the same object sees the new value.
    // The refresh then works out the figures of all stops from it.
    applySocButton(*car, button, globalLists().globalParameters.additionManualConsumption);
    refresh();
}

void RouteStopOverview::toggleObd()
{
    // Only the reading switches: the cards show the same figures until the next rebuild.
    globalData().obdActive = !globalData().obdActive;
}

void RouteStopOverview::applyScale()
{
    // Only the cards present need this; one added later takes the current scale in its
    // constructor.
    for (StopCard *card : std::as_const(m_cards))
        card->applyScale();
    m_previous->setGlyphSize(scaled(kArrowSize, scaleIcon()));
    m_next->setGlyphSize(scaled(kArrowSize, scaleIcon()));
    m_dots->setDotSize(scaled(kDotSize, scaleIcon()));
}

} // namespace velumo
