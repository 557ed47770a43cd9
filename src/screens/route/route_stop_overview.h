#pragma once

#include "model/route_data.h"
#include "screens/route/route_stop_overview_figures.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QVariantAnimation;

namespace velumo {

class IconButton;
class PressAndHold;
class StopCard;
class PageDots;
class RoundedCard;

/** The panel at the top of the navigation screen: the stops still ahead as cards the driver pages
 *  through with the arrows or a sideways swipe (arrows and page dots when there is more than one;
 *  paging on from the last card continues with the first), or one "Destination reached!" card. Each card shows the stop's name, the leg and
 *  the whole route with arrival clock times and driving times, the stop's type with its station's free
 *  charge points, the predicted state of charge on arrival, and the row of buttons that correct the
 *  active car's state of charge around the label whose tap switches the OBD reading on or off. While
 *  the automatic measurement runs a red dot stands before the name; while a speed camera lies ahead a
 *  warning stands over the cards.
 *
 *  The figures come from `stopOverviewFigures` over the route, the active car, the global parameters
 *  and `routeChargingStationDetails`. The owner calls `rebuild` whenever it redraws (the navigation
 *  screen on every refresh tick); a rebuild keeps the card shown, found again by its point. A long press
 *  on the panel (beside its buttons) emits `longPressed`. */
class RouteStopOverview : public QWidget {
    Q_OBJECT
public:
    RouteStopOverview(std::shared_ptr<RouteData> route, bool measurementActive, bool speedCameraAhead,
                      QWidget *parent = nullptr);
    ~RouteStopOverview() override;

    /** The local time arrival times count from; the system's unless set. */
    void setClock(std::function<QDateTime()> clock);
    /** Shows the figures again for these values, keeping the card shown. */
    void rebuild(std::shared_ptr<RouteData> route, bool measurementActive, bool speedCameraAhead);
    /** Shows the figures again for the same route and flags (after a change of the car or the stations). */
    void refresh();

    [[nodiscard]] const StopOverviewFigures &figures() const { return m_figures; }
    [[nodiscard]] int pageCount() const;
    /** The card shown (the one paged to, also while the paging animates). */
    [[nodiscard]] int currentPage() const { return m_page; }
    [[nodiscard]] QWidget *currentCard() const;
    [[nodiscard]] IconButton *previousButton() const { return m_previous; }
    [[nodiscard]] IconButton *nextButton() const { return m_next; }
    [[nodiscard]] QWidget *pageDots() const;
    [[nodiscard]] QWidget *speedCameraWarning() const { return m_cameraWarning; }
    /** How long a press must be held to count as a long press. */
    void setHoldTime(std::chrono::milliseconds holdTime);

public Q_SLOTS:
    void showNextPage();
    void showPreviousPage();

Q_SIGNALS:
    void longPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void pressSocButton(SocButton button);
    void toggleObd();
    void slideTo(int page, int direction);
    void placeCards(double progress);
    void applyScale();

    std::shared_ptr<RouteData> m_route;
    bool m_measurementActive;
    bool m_speedCameraAhead;
    std::function<QDateTime()> m_clock;
    StopOverviewFigures m_figures;

    QWidget *m_surface;  ///< everything, under the long press
    QWidget *m_viewport; ///< the cards, one shown at a time
    IconButton *m_previous;
    IconButton *m_next;
    PageDots *m_dots;
    QWidget *m_cameraWarning;
    QList<StopCard *> m_cards;
    RoundedCard *m_reachedCard;
    PressAndHold *m_hold;
    QVariantAnimation *m_slide;
    int m_page = 0;
    int m_leaving = -1;  ///< the card that slides out while the paging animates
    int m_direction = 1; ///< 1: the new card comes from the right
};

} // namespace velumo
