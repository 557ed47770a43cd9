/*
 * Builds the map page and keeps what it draws in step with the current route, the own position and
 * the chosen options. Handlers and loaders change the page's fields or the global lists, and
 * redraw then passes the whole state to the buttons, the map layers and the elevation chart;
 * nothing changed in a field shows before that. The page holds its own pointers to the current
 * route and the calculated alternatives, which mapRouteRefresh renews from the global lists.
 * Longer work runs in detached coroutines that hold a guarded pointer to the page, since it may
 * close while they wait.
 */
#include "navigation/map_screen.h"

#include "backend/database_backend_supabase.h"
#include "backend/triplogs.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "core/notification_queries.h"
#include "map/tile_layer.h"
#include "map/tile_source.h"
#include "model/stored_forms.h"
#include "navigation/map_charging_layer.h"
#include "navigation/map_route_calculation.h"
#include "navigation/route_calculation_properties_dialog.h"
#include "platform/async.h"
#include "platform/log.h"
#include "routing/calculated_routes.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"
#include "ui/app_colors.h"
#include "ui/app_dialog.h"
#include "ui/app_text_styles.h"
#include "ui/app_theme.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/picture_image.h"
#include "ui/screen_frame.h"
#include "ui/shared_dialogs.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Used when the page opens and when it is recentred without a route; other camera moves to a
// position keep the zoom the user has.
constexpr double kInitialZoom = 16.0;
constexpr double kFitPadding = 50.0;
constexpr int kAppBarIconSize = 30;
const QString kSharedPositionMarkerId = u"sharedPosition"_s;

/** Colour of icon glyphs that a marker record carries (markers of points not yet given their image). */
const QColor kMarkerGlyphColor = QColor(0, 0, 0, 222);

QWidget *panel(const QColor &colour, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    fillBackground(widget, colour);
    return widget;
}

/** The signed-in user's trusted user with that id, or an empty default user. */
UserData trustedUserById(const QString &id)
{
    for (const UserData &user : std::as_const(globalData().currentUser->trustedUsers)) {
        if (user.id == id)
            return user;
    }
    return {};
}

} // namespace

// -- markers -------------------------------------------------------------------------------------------------------

MapMarker ownPositionMarkerAt(const GeoPosition &position)
{
    // The factor scales the box and the image alike (1.5 gives 60 × 60) and is read only here, so
    // the marker has to be rebuilt when the factor changes, as applyScale does.
    const double icon = scaleIcon();
    MapMarker marker;
    marker.id = u"ownPosition"_s;
    marker.position = position;
    marker.size = {40.0 * icon, 40.0 * icon};
    marker.anchor = MarkerAnchor::above;
    marker.content = MarkerImage{u"assets/images/current-location-overview.png"_s, icon};
    return marker;
}

// Takes over position, size and content but sets no id and no tap action. A content that is
// neither an image nor a known icon leaves the marker without content.
MapMarker mapMarkerFrom(const MarkerSpec &spec)
{
    MapMarker marker;
    marker.position = toGeoPosition(spec.position);
    marker.size = {spec.width, spec.height};
    if (const auto *image = std::get_if<MarkerImage>(&spec.content)) {
        marker.content = *image;
    } else if (const auto *ref = std::get_if<IconRef>(&spec.content)) {
        if (const std::optional<Icon> icon = iconFromRef(*ref)) {
            // The glyph takes 80 % of the shorter side, so it fits a box that is not square: 40 ×
            // 30 gives 24 pixels. The lower bound of 1 further down keeps the font size valid for
            // a box of size zero.
            const int pixels = int(std::lround(std::min(spec.width, spec.height) * 0.8));
            marker.content = MarkerGlyph{iconFont(*icon, std::max(1, pixels)), iconGlyphText(*icon), kMarkerGlyphColor};
        }
    }
    return marker;
}

QSizeF sharedPositionMarkerSize()
{
    // Width and height follow separate factors, so the box need not stay square.
    return {130.0 * scaleSizedBoxWidth(), 130.0 * scaleSizedBoxHeight()};
}

QImage decodeSharedPicture(const QString &base64)
{
    return decodePictureText(base64);
}

MarkerPainter sharedPositionMarkerContent(const SharedPosition &position)
{
    const LanguageTexts &texts = globalData().languageTexts;
    // Everything the painter needs is worked out here, once. The painter runs at each paint of the
    // marker and then neither decodes the picture again nor reads global data.
    const QImage picture = decodeSharedPicture(findPositionShareNotification(globalLists().shareSelection.sharedUserId).sharedUserImageUint8ListString);
    const QString name = trustedUserById(globalLists().shareSelection.sharedUserId).name;
    const QString when = position.actualPositionDateTime.toString(u"dd.MM.yyyy HH:mm"_s) + u' ' + texts.oClock;
    const TextStyle style = AppTextStyles::smallOnBackground();
    const double pictureWidth = 40.0 * scaleSizedBoxWidth();
    const double pictureHeight = 40.0 * scaleSizedBoxHeight();
    // Captures by value, because it runs long after this function has returned.
    return [picture, name, when, style, pictureWidth, pictureHeight](QPainter &painter, const QRectF &box) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The upper edge of the next item; it moves down past the picture, the two text rows and
        // the gap above the pin. Without a picture the texts start at the top.
        double y = box.top();
        if (!picture.isNull()) {
            const QRectF target(box.center().x() - pictureWidth / 2.0, y, pictureWidth, pictureHeight);
            QPainterPath oval;
            oval.addEllipse(target);
            // The oval clip applies to the picture only. Without the restore it would also cut off
            // the texts and the pin below.
            painter.save();
            painter.setClipPath(oval);
            painter.drawImage(target, picture);
            painter.restore();
            y += pictureHeight;
        }
        // Another user's texts: drawn as plain text, never interpreted.
        const QFont font = style.font();
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        for (const QString &line : {name, when}) {
            // The row is the text plus 4, but no wider than the box. In a box of 130, a text of 60
            // gets a row of 64, while one of 150 gets 130 and is shortened with an ellipsis.
            const double width = std::min(box.width(), metrics.horizontalAdvance(line) + 4.0);
            const QRectF row(box.center().x() - width / 2.0, y, width, metrics.height());
            // The background is optional in a text style; without one the text stands directly on
            // the map.
            if (style.background)
                painter.fillRect(row, *style.background);
            painter.setPen(style.color);
            painter.drawText(row, Qt::AlignCenter | Qt::TextSingleLine,
                             metrics.elidedText(line, Qt::ElideRight, box.width()));
            y += metrics.height();
        }
        y += 1.0;
        // Loaded at the first paint and then kept for every later one.
        static const QImage pin(u":/assets/images/shared-location.png"_s);
        painter.drawImage(QRectF(box.center().x() - 16.0, y, 32.0, 45.0), pin);
    };
}

// -- the page --------------------------------------------------------------------------------------------------

MapScreen::MapScreen(TileSource *tiles, QWidget *parent) : QWidget(parent)
{
    // Copies of the shared pointers: the page and the global lists refer to the same objects, so
    // changes inside a route are seen by both. Putting another route into the global lists is not
    // noticed until the page takes it over.
    GlobalLists &lists = globalLists();
    m_shownRoute = lists.currentRoute;
    m_calculatedRoutes = lists.calculatedRouteList;
    m_routeConfiguration = lists.currentRouteConfiguration;
    ownPositionMarker = ownPositionMarkerAt(globalData().currentPosition);

    TileSource *source = tiles ? tiles : tileLayer();
    // Created without a parent; buildLayout places it in the card, so it has to exist before that
    // call.
    m_map = new MapView(source);
    m_speedCameraHook = new SpeedCameraMapHook(this, this);
    buildLayout();
    if (source != nullptr) {
        const auto showReachability = [this](bool reachable) {
            m_map->setNotice(reachable ? QString() : globalData().languageTexts.mapServerUnreachable);
        };
        // The signal reports changes only, so the present state is applied once by hand.
        showReachability(source->isServerReachable());
        connect(source, &TileSource::serverReachableChanged, this, showReachability);
    }

    // Calling an empty std::function throws, so each hook is tested before its call.
    if (mapPageHooks().updatePositionShareTimer)
        mapPageHooks().updatePositionShareTimer(*this);
    followUiScale(this, [this] { applyScale(); });
    // Connected after buildLayout, because a position fix leads to redraw, which uses the buttons
    // and layers created there.
    connect(&PositionFixes::instance(), &PositionFixes::arrived, this, &MapScreen::onPositionFix);
}

void MapScreen::onPositionFix(const GeoPosition &position)
{
    // The map follows the fix only where it still shows the position it started at: a map the
    // driver has moved, or one showing a route, stays where it is.
    const bool followed = !isRouteShown() && m_map->camera().center == ownPositionMarker.position;
    // Replaced only after `followed` has been worked out, since that compares the camera with the
    // old position.
    ownPositionMarker = ownPositionMarkerAt(position);
    // Only the centre moves; the zoom the driver has chosen stays.
    if (followed)
        m_map->animateTo({position, m_map->camera().zoom});
    redraw();
}

void MapScreen::applyScale()
{
    // The marker sizes follow the factors; the app bar's icons keep their fixed size.
    ownPositionMarker = ownPositionMarkerAt(ownPositionMarker.position);
    // Only the size is renewed here. Position and content stay, so no new request for the shared
    // position is needed.
    if (sharedPositionMarker)
        sharedPositionMarker->size = sharedPositionMarkerSize();
    redraw();
}

MapScreen::~MapScreen() = default;

void MapScreen::buildLayout()
{
    fillBackground(this, AppColors::backgroundTranslucent);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The app bar: the title centred on the bar (beside the buttons where they leave too little room),
    // the six buttons on the right.
    auto *bar = new AppBar(globalData().languageTexts.mapRoute, AppColors::background, this);
    m_title = bar->titleLabel();
    // Gives the six buttons the same size and colours; redraw later changes only the glyph of the
    // first and the colour of the charging button.
    const auto button = [bar](Icon icon) {
        IconButton *b = bar->addAction(icon, kAppBarIconSize);
        b->setColor(AppColors::white);
        b->setHighlightColor(AppColors::amber);
        return b;
    };
    m_planButton = button(Icon::plus);
    m_navigateButton = button(Icon::navigationVariantOutline);
    m_propertiesButton = button(Icon::routeOptions);
    m_chargingButton = button(Icon::evStation);
    m_clearButton = button(Icon::deleteForeverOutline);
    m_recenterButton = button(Icon::recenter);
    outer->addWidget(bar);

    // The card holding the map and, under it, the elevation chart.
    QWidget *card = panel(AppColors::background, this);
    auto *cardMargin = new QVBoxLayout();
    cardMargin->setContentsMargins(10, 10, 10, 10);
    cardMargin->addWidget(card);
    // The stretch of 1 gives the card all the height the app bar leaves.
    outer->addLayout(cardMargin, 1);
    m_column = new QVBoxLayout(card);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_map->setParent(card);
    m_map->setCornerRadius(10.0, AppColors::background);
    m_map->setBackgroundColor(QColor::fromRgba(0xFFE0E0E0));
    // The camera starts at the same position the constructor gave the own position marker.
    // onPositionFix relies on the two being equal to tell that the map has not been moved.
    m_map->setCamera({globalData().currentPosition, kInitialZoom});
    // The map takes the card's spare height; the gap and the chart below it get only what they
    // need.
    m_column->addWidget(m_map, 1);
    // Space between the map and the chart, shown by redraw only while there is a route.
    m_gap = new QWidget(card);
    m_gap->setFixedHeight(5);
    m_column->addWidget(m_gap);

    // Layers from bottom to top, over the tiles.
    m_lines = m_map->addLayer<PolylineLayer>();
    m_circles = m_map->addLayer<CircleLayer>();
    m_shared = m_map->addLayer<MarkerLayer>();
    m_markers = m_map->addLayer<MarkerLayer>();

    // The page is the context object of these connections, so they end with it. Handlers that wait
    // are started detached, as a signal cannot wait for them.
    connect(m_map, &MapView::tapped, this,
            [this](const GeoPosition &position, const QPointF &) { onMapTap(position); });
    connect(m_map, &MapView::longPressed, this,
            [this](const GeoPosition &position, const QPointF &) { fireAndForget(onMapLongPress(position)); });
    connect(m_map, &MapView::sizeChanged, this, [this](const QSize &) { onMapSizeChanged(); });

    connect(m_planButton, &QAbstractButton::clicked, this, [this] { openRoutePlanning(); });
    connect(m_navigateButton, &QAbstractButton::clicked, this, [this] { fireAndForget(startNavigation()); });
    connect(m_propertiesButton, &QAbstractButton::clicked, this,
            [this] { fireAndForget(openRouteCalculationProperties()); });
    connect(m_chargingButton, &QAbstractButton::clicked, this, [this] { fireAndForget(toggleChargingStations()); });
    connect(m_clearButton, &QAbstractButton::clicked, this, [this] { clearRoute(); });
    connect(m_recenterButton, &QAbstractButton::clicked, this, [this] { recenter(); });
}

void MapScreen::setShownRoute(std::shared_ptr<RouteData> route)
{
    // Null is replaced by a new, default route, so that code reading the shown route after this
    // call can follow the pointer without a test.
    m_shownRoute = route ? std::move(route) : std::make_shared<RouteData>();
}

bool MapScreen::isRouteShown() const
{
    // A route object may exist and still count as not shown: its state decides, not its list of
    // points.
    return m_shownRoute && m_shownRoute->modelState != ModelState::empty;
}

// Passes the complete state each time, so callers need not say what changed. The costly parts, the
// route lines and the chart, check for themselves whether they have to be renewed.
void MapScreen::redraw()
{
    const bool routeShown = isRouteShown();
    m_planButton->setGlyph(routeShown ? Icon::playlistEdit : Icon::plus);
    m_chargingButton->setColor(m_chargingStationsShown ? AppColors::green : AppColors::white);
    m_gap->setVisible(routeShown);

    updateRouteLines();
    // The circles are handed over even while they are hidden, so switching the stations on needs
    // only the visibility.
    m_circles->setCircles(searchCircles);
    m_circles->setVisible(m_chargingStationsShown);
    // The shared position is optional, so this layer holds one marker or none.
    m_shared->setMarkers(sharedPositionMarker ? QList<MapMarker>{*sharedPositionMarker} : QList<MapMarker>{});

    QList<MapMarker> markers;
    if (routeShown) {
        // An empty marker: with a route the own position is not drawn.
        MapMarker hidden;
        hidden.position = globalData().currentPosition;
        markers.append(hidden);
    } else {
        markers.append(ownPositionMarker);
    }
    // Speed cameras are added with and without a route; clearing them is up to clearRoute and the
    // options dialog.
    markers.append(speedCameraMarkers);
    if (routeShown) { // the points of an empty route are placeholders without a place
        for (const RoutePoint &point : std::as_const(m_shownRoute->routePoints))
            markers.append(mapMarkerFrom(point.routePointMarker));
    }
    // The station markers stay in the page's list while the option is off and are merely left out
    // here.
    if (m_chargingStationsShown)
        markers.append(chargingStationMarkers);
    m_markers->setMarkers(markers);

    updateElevationChart();
    update();
}

void MapScreen::updateRouteLines()
{
    // The lines of all alternatives, later ones over earlier ones, when the first has a line at all.
    QList<MapPolyline> lines;
    // A key holds the address of the points, their number and the colour, which is quick to
    // compare even for lines of many thousand points. constData() does not detach the list, so the
    // address stays the same as long as the list is not changed.
    QList<LineKey> keys;
    const bool drawn = !m_calculatedRoutes.isEmpty() && m_calculatedRoutes.first() &&
                       m_calculatedRoutes.first()->routePolyline &&
                       !m_calculatedRoutes.first()->routePolyline->points.isEmpty();
    // When the first route has no line, both lists stay empty and lines drawn earlier are removed
    // below.
    if (drawn) {
        for (const std::shared_ptr<RouteData> &route : std::as_const(m_calculatedRoutes)) {
            // A later alternative without a line is skipped and does not stop the others.
            if (!route || !route->routePolyline)
                continue;
            const QList<GeoPosition> &points = route->routePolyline->points;
            keys.append({points.constData(), points.size(), route->routeLineColor.argb});
            lines.append({points, 10.0, QColor::fromRgba(route->routeLineColor.argb), Qt::RoundCap, Qt::RoundJoin});
        }
    }
    // Equal keys normally mean there is nothing to do. The exception is an empty key list while
    // the layer still holds lines: the condition is then false, and setLines clears them.
    if (keys == m_drawnLines && !(keys.isEmpty() && !m_lines->lines().isEmpty()))
        return; // the same lines: keep what the layer prepared
    m_drawnLines = keys;
    m_lines->setLines(lines);
}

void MapScreen::updateElevationChart()
{
    // The chart needs both the elevation parameter and at least one calculated route.
    const bool wanted = globalLists().globalParameters.calculationWithElevation && !m_calculatedRoutes.isEmpty();
    if (!wanted || !mapPageHooks().elevationProfileChart) {
        if (m_elevationChart) {
            // deleteLater waits for the event loop, so a chart still handling an event is not
            // destroyed under it. The remembered routes are cleared as well, so that the next
            // chart starts afresh.
            m_elevationChart->deleteLater();
            m_elevationChart = nullptr;
            m_chartRoutes.clear();
        }
        return;
    }
    // Compares the route pointers, not their contents: newly calculated routes count as new even
    // when they equal the old ones.
    if (m_elevationChart && m_chartRoutes == m_calculatedRoutes)
        return;
    m_chartRoutes = m_calculatedRoutes;
    // The chart shown is handed back, so that new routes animate on it instead of a new chart.
    QWidget *chart = mapPageHooks().elevationProfileChart(m_elevationChart, m_calculatedRoutes);
    // The hook gave back the same widget, which is already in the column.
    if (chart == m_elevationChart)
        return;
    // Another chart, or none, takes the place of the old one. Null is a valid answer and leaves
    // the page without a chart.
    if (m_elevationChart)
        m_elevationChart->deleteLater();
    m_elevationChart = chart;
    if (m_elevationChart)
        m_column->addWidget(m_elevationChart);
}

// -- handlers ----------------------------------------------------------------------------------------------------

void MapScreen::onMapTap(GeoPosition position)
{
    // With a route a tap opens the summary and leaves the position alone; without one it moves the
    // own position to the tapped place.
    if (isRouteShown()) {
        // The dialog may close after the page has gone. The guarded pointer is then null, and
        // mapRouteRefresh returns at once.
        const QPointer<MapScreen> self(this);
        fireAndForget(showRouteSummaryDialog(
            this, [self] { fireAndForget(mapRouteRefresh(self)); }, m_calculatedRoutes,
            globalData().languageTexts.routeInformation));
        return;
    }
    // The tapped place is where routes from the current location start from now on.
    globalData().currentPosition = position;
    ownPositionMarker = ownPositionMarkerAt(position);
    redraw();
}

QCoro::Task<> MapScreen::onMapLongPress(GeoPosition position)
{
    // The coordinates become part of the name, as a pressed place has no address: for example "
    // Lat: 48.5 Lon: 9.25" after the translated word.
    const QString name = globalData().languageTexts.manualStopover + u" Lat: "_s + doubleText(position.latitude) +
                         u" Lon: "_s + doubleText(position.longitude);
    RoutePointShortOptions options;
    // Without this state calculateRoute would refuse the route as having a missing stop.
    options.modelState = ModelState::filled;
    RoutePoint point = RoutePoint::createShort(name, toLatLng(position), QString(), RoutePointType::stopover,
                                               QList<RouteStep>{RouteStep{}}, Polyline{}, options);
    const QPointer<MapScreen> page(this);
    const QPointer<QWidget> context(this);
    // When no route is shown, the called function tells the user so and adds nothing.
    co_await routeInsertStopAndRecalculate(page, context, std::move(point));
}

void MapScreen::onMapSizeChanged()
{
    m_speedCameraHook->onMapEventLoadSpeedCameras(MapEventKind::sizeChanged);
}

bool MapScreen::showsSpeedCameras() const
{
    // A page without a configuration shows no speed cameras.
    return m_routeConfiguration && m_routeConfiguration->showSpeedCameraMarker;
}

void MapScreen::fitCameraToRouteLater()
{
    const QPointer<MapScreen> self(this);
    // A timer of zero runs the fit once control is back in the event loop, not inside the caller.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->fitToShownRoute();
    });
}

void MapScreen::setRouteSpeedCameraMarkers(const QString &routeId, QList<MarkerSpec> markers)
{
    if (!showsSpeedCameras())
        return; // a run that was under way when the option went off
    // The closing slash is needed: without it the prefix for route "1" would also match the
    // markers of route "10".
    const QString prefix = u"speedCamera/"_s + routeId + u'/';
    // Removes only this route's markers; those of the other alternatives stay. An empty `markers`
    // list therefore just clears the route's cameras.
    speedCameraMarkers.removeIf([&prefix](const MapMarker &marker) { return marker.id.startsWith(prefix); });
    for (qsizetype i = 0; i < markers.size(); ++i) {
        MapMarker marker = mapMarkerFrom(markers[i]);
        // The number restarts at 0 for each route, giving ids such as "speedCamera/7/0" and
        // "speedCamera/7/1".
        marker.id = prefix + QString::number(i);
        // Only the list changes here; the markers appear with the next redraw.
        speedCameraMarkers.append(std::move(marker));
    }
}

void MapScreen::fitToShownRoute()
{
    // A line without points is caught in fitCameraToPoints.
    if (m_shownRoute->routePolyline)
        fitCameraToPoints(m_shownRoute->routePolyline->points, *m_map);
}

void MapScreen::openRoutePlanning()
{
    if (mapPageHooks().openRoutePlanning)
        mapPageHooks().openRoutePlanning(*this);
}

QCoro::Task<> MapScreen::startNavigation()
{
    // Starts from the global current route, which may differ from the one the page took over
    // earlier.
    m_shownRoute = globalLists().currentRoute;
    if (!isRouteShown()) {
        const LanguageTexts &texts = globalData().languageTexts;
        fireAndForget(showMessageDialog(this, texts.noRouteCalculated, texts.routeInformation));
        co_return;
    }
    // Comes before calculateRoute, whose check for missing stops runs ahead of its own removal and
    // would otherwise also test points already passed.
    dropVisitedPoints(*m_shownRoute);
    const QPointer<MapScreen> page(this);
    co_await calculateRoute(page, true);
}

QCoro::Task<> MapScreen::openRouteCalculationProperties()
{
    const QPointer<MapScreen> self(this);
    // The copied pointer keeps the configuration alive while the dialog is open and lets the code
    // see afterwards whether the page has been given another one.
    const std::shared_ptr<RouteConfiguration> configuration = m_routeConfiguration;
    // The dialog gets the configuration object itself, so the old value has to be noted
    // beforehand.
    const bool camerasBefore = configuration->showSpeedCameraMarker;
    // The qualification is needed: inside the class the plain name would find this member function
    // instead.
    co_await velumo::openRouteCalculationProperties(this, configuration);
    // The page is tested first, since m_routeConfiguration belongs to it. Nothing follows either
    // when the configuration was exchanged or the camera option is as it was.
    if (!self || configuration != m_routeConfiguration || configuration->showSpeedCameraMarker == camerasBefore)
        co_return;
    // The driver expects the option to act now, not at the next resize of the window.
    if (!configuration->showSpeedCameraMarker) {
        speedCameraMarkers.clear();
        redraw();
    } else if (isRouteShown()) {
        co_await m_speedCameraHook->loadSpeedCamerasAlongRoute();
    }
}

QCoro::Task<> MapScreen::toggleChargingStations()
{
    const QPointer<MapScreen> self(this);
    // Switched before loading starts, so a second tap during the load sees the new state and turns
    // the stations off again.
    m_chargingStationsShown = !m_chargingStationsShown;
    if (m_chargingStationsShown) {
        co_await loadChargingStationMarkers(self);
        // The option may have been switched off while the stations were loading; the circles are
        // then not worked out.
        if (self && m_chargingStationsShown)
            co_await chargingSearchCirclesAlongRoute(self);
    }
    // Neither loader redraws, so this single call shows markers, circles and button colour
    // together. After switching off, it hides them.
    if (self)
        redraw();
}

void MapScreen::clearRoute()
{
    // The global state is emptied first and the page takes it over at the end. In the other order
    // mapRouteRefresh would bring the old route back.
    forgetStoredRoute();
    fireAndForget(deleteTempTriplogs());
    globalLists().currentTriplog = std::make_shared<Triplog>();
    routeSetAsCurrent(RouteData{});
    // Qualified, because the page has a member of the same name that changes only its own list.
    velumo::setCalculatedRoutes(QList<RouteData>{});
    // Also ends the display of a shared position and its refresh.
    centerOnCurrentPosition(*this);
    // Has to come before the last refresh, whose redraw would otherwise show the cameras of the
    // cleared route once more.
    speedCameraMarkers.clear();
    fireAndForget(mapRouteRefresh(QPointer<MapScreen>(this)));
}

void MapScreen::recenter()
{
    // Without a route the camera returns to the own position at the opening zoom; with one it fits
    // the whole line. A route without a line leaves the camera where it is.
    if (!isRouteShown())
        m_map->animateTo({globalData().currentPosition, kInitialZoom});
    else if (m_shownRoute->routePolyline)
        fitCameraToPoints(m_shownRoute->routePolyline->points, *m_map);
    redraw();
}

// -- free operations -------------------------------------------------------------------------------------------

void fitCameraToPoints(const QList<GeoPosition> &positions, MapView &mapController)
{
    // There is no area to fit without points, so the camera stays.
    if (positions.isEmpty())
        return;
    mapController.fitPoints(positions, kFitPadding);
}

void centerOnCurrentPosition(MapScreen &page)
{
    // The marker goes and the refresh is cancelled further down; a refresh left running could set
    // the marker again.
    page.sharedPositionMarker.reset();
    page.mapController()->animateTo({globalData().currentPosition, page.mapController()->camera().zoom});
    if (mapPageHooks().cancelPositionShareTimer)
        mapPageHooks().cancelPositionShareTimer();
    page.redraw();
}

QCoro::Task<> showSharedPosition(QPointer<MapScreen> page)
{
    const QString userId = globalLists().shareSelection.sharedUserId;
    const SharedPosition shared = co_await databaseBackend().userDataGetSharedPositions(userId);
    // Both coordinates have to be exactly 0 to count as nothing shared; a place on the equator at
    // longitude 10 is still shown.
    if (shared.actualPosition.latitude == 0.0 && shared.actualPosition.longitude == 0.0)
        co_return; // nothing shared
    const GeoPosition sharedAt = toGeoPosition(shared.actualPosition);
    const GeoPosition snapped = co_await routingCalculationsBackendGoogle().snapToRoad(sharedAt);
    // One test after both requests is enough, as the page is not touched before this point.
    if (!page)
        co_return;
    MapMarker marker;
    // The id is the same in each run, as the page holds at most one shared position.
    marker.id = kSharedPositionMarkerId;
    marker.position = snapped;
    marker.size = sharedPositionMarkerSize();
    marker.anchor = MarkerAnchor::below;
    marker.content = sharedPositionMarkerContent(shared);
    marker.motion = MarkerMotion{std::chrono::milliseconds(300), cubicCurve(0.25, 0.1, 0.25, 1.0)};
    // Replaces the marker of an earlier run.
    page->sharedPositionMarker = marker;
    // The camera goes to the reported position, while the marker stands on the one moved to the
    // road.
    page->mapController()->animateTo({sharedAt, page->mapController()->camera().zoom});
    page->redraw();
}

QCoro::Task<> showRouteSummaryDialog(QWidget *context, std::function<void()> onClosed, RouteList routes, QString title)
{
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(u"background: transparent;"_s);
    // Without the hook, or when it gives no panel, the dialog opens with an empty scroll area.
    if (mapPageHooks().routeOverviewPanel) {
        if (QWidget *overview = mapPageHooks().routeOverviewPanel(routes))
            scroll->setWidget(overview);
    }
    // As tall as the window the dialog belongs to, or 900 when there is no window to ask.
    const int height = context && context->window() ? context->window()->height() : 900;
    auto *dialog = new AppDialog(title, scroll, QSize(600, height));
    dialog->setStyleSheet(QString());
    IconButton *close = makeCloseIconButton(dialog);
    // Ends the dialog with a value, which is what lets onClosed run below.
    QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { dialog->finish(true); });
    dialog->addAction(close);
    const std::optional<QVariant> result = co_await showAppDialog(context, dialog);
    // onClosed runs only when the dialog ended with an answer, as the close button gives; when it
    // is dismissed without one, the callback is skipped.
    if (result && onClosed)
        onClosed();
}

} // namespace velumo
