/*
 * Shows a map with the route, its points, nearby stations and cameras and the own position, and
 * turns gestures and button clicks into signals without acting on them. The screen calls the show
 * methods again and again with its current state, so each compares with what is already drawn
 * before doing costly work. Markers come from three separate sources, which updateMarkers() joins
 * into the one list the marker layer takes. Station icons load asynchronously: the stations are
 * drawn at once and a second time when the icons arrive.
 */
#include "screens/navigation/guidance_placeholder_view.h"

#include "core/global_data.h"
#include "map/map_view.h"
#include "map/tile_layer.h"
#include "navigation/map_screen.h"
#include "platform/async.h"
#include "ui/app_colors.h"
#include "ui/app_dialog.h"
#include "ui/app_text_styles.h"
#include "ui/app_theme.h"
#include "ui/icon_button.h"
#include "ui/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

/** The zoom the view starts at when the route has no line, as the guidance view's camera would. */
constexpr double kGuidanceZoom = 15.0;
constexpr double kFitPadding = 50.0;
constexpr int kButtonIconSize = 30;
constexpr double kRouteLineWidth = 10.0;

} // namespace

// Without `tiles` the map uses the layer from tileLayer(). The constructor draws only the own
// position; route and layer markers follow with the first calls of the show methods.
GuidancePlaceholderView::GuidancePlaceholderView(std::shared_ptr<GuidanceService> guidance, TileSource *tiles,
                                                 QWidget *parent)
    : QWidget(parent), m_guidance(std::move(guidance)), m_map(new MapView(tiles ? tiles : tileLayer(), this))
{
    const LanguageTexts &texts = globalData().languageTexts;
    m_map->setCamera({globalData().currentPosition, kGuidanceZoom});
    m_map->setBackgroundColor(QColor::fromRgba(0xFFE0E0E0));
    m_lines = m_map->addLayer<PolylineLayer>();
    m_markers = m_map->addLayer<MarkerLayer>();

    auto *column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The card over the top of the map.
    auto *card = new QWidget(this);
    fillBackground(card, AppColors::backgroundTranslucent);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 8, 12, 8);
    cardColumn->setSpacing(4);
    m_notice = new QLabel(texts.guidanceUnavailable, card);
    m_notice->setObjectName(u"guidanceUnavailable"_s);
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    AppTextStyles::bodyBoldAmber().applyTo(m_notice);
    m_hint = new QLabel(texts.guidanceGestureHint, card);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    AppTextStyles::small().applyTo(m_hint);
    cardColumn->addWidget(m_notice);
    cardColumn->addWidget(m_hint);

    // The stand-ins of the platform's back action and voice-message event, under the map.
    auto *bar = new QWidget(this);
    fillBackground(bar, AppColors::background);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 8, 4);
    m_microphone = new IconButton(Icon::microphone, kButtonIconSize, bar);
    m_microphone->setObjectName(u"voiceMessageButton"_s);
    m_microphone->setColor(AppColors::white);
    m_microphone->setHighlightColor(AppColors::amber);
    m_microphone->setToolTip(texts.recordVoiceMessage);
    m_leave = makeRaisedButton(texts.leaveNavigation, bar);
    m_leave->setObjectName(u"leaveNavigationButton"_s);
    barRow->addWidget(m_microphone);
    barRow->addStretch(1);
    barRow->addWidget(m_leave);

    column->addWidget(card);
    // The map takes all spare height, so a larger top inset or a card that wraps to more lines
    // makes the map smaller and moves its top edge.
    column->addWidget(m_map, 1);
    column->addWidget(bar);

    connect(m_map, &MapView::longPressed, this, [this] { Q_EMIT pointReachedRequested(); });
    connect(m_map, &MapView::doubleTapped, this, [this] { Q_EMIT commandRequested(); });
    connect(m_microphone, &QAbstractButton::clicked, this, [this] { Q_EMIT voiceMessageRequested(); });
    connect(m_leave, &QAbstractButton::clicked, this, [this] { Q_EMIT leaveRequested(); });

    m_ownMarker = ownPositionMarkerAt(globalData().currentPosition);
    updateMarkers();
}

void GuidancePlaceholderView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event every time it reappears; the flag keeps the controller from being
    // handed out twice.
    if (m_created)
        return;
    m_created = true;
    // Reported from the event loop, as a platform view reports its creation after it was laid out.
    QTimer::singleShot(0, this, [this] { Q_EMIT viewCreated(m_guidance->viewController()); });
}

// Called on every redraw of the screen. The point markers are rebuilt each time, while the line is
// set only when it is another one and the map is fitted only once.
void GuidancePlaceholderView::showRoute(const RouteData &route)
{
    m_pointMarkers.clear();
    // A route in the empty state shows no points, and the markers of an earlier route are already
    // cleared.
    if (route.modelState != ModelState::empty) {
        for (const RoutePoint &point : route.routePoints)
            m_pointMarkers.append(mapMarkerFrom(point.routePointMarker));
    }
    // Points into the route instead of copying the list; a missing polyline and one without points
    // both count as no line.
    const QList<GeoPosition> *line =
        route.routePolyline && !route.routePolyline->points.isEmpty() ? &route.routePolyline->points : nullptr;
    // The address of the list's data serves as its identity, which avoids comparing all points on
    // every redraw. Copies of a QList share their data until one is changed, so they have the same
    // address. The pointer is only compared, never read through.
    const void *lineData = line ? line->constData() : nullptr;
    if (lineData != m_drawnLine) {
        m_drawnLine = lineData;
        QList<MapPolyline> lines;
        if (line) {
            lines.append({*line, kRouteLineWidth, QColor::fromRgba(route.routeLineColor.argb), Qt::RoundCap,
                          Qt::RoundJoin});
        }
        m_lines->setLines(lines);
    }
    // The flag is set at the first route that has a line, not at the first call. Later redraws
    // then leave the camera where the user or the own position has moved it.
    if (line && !m_fitted) {
        m_fitted = true;
        m_map->fitPoints(*line, kFitPadding, false);
    }
    updateMarkers();
}

void GuidancePlaceholderView::showOwnPosition(const GeoPosition &position, bool follow)
{
    // An unchanged position does nothing, even with `follow`, so repeated redraws do not start the
    // camera movement again.
    if (m_ownMarker.position == position)
        return;
    m_ownMarker = ownPositionMarkerAt(position);
    // Keeps the zoom the user has chosen and moves only the centre.
    if (follow)
        m_map->animateTo({position, m_map->camera().zoom});
    updateMarkers();
}

void GuidancePlaceholderView::setTopInset(int inset)
{
    // Changing the margin lays the map out again, and the screen answers a moved or resized map by
    // calling this method once more. The comparison ends that circle at the second call.
    if (m_column->contentsMargins().top() != inset)
        m_column->setContentsMargins(0, inset, 0, 0);
}

void GuidancePlaceholderView::applyScale()
{
    // Built again at the same place, so that the marker picks up the current scale.
    m_ownMarker = ownPositionMarkerAt(m_ownMarker.position);
    if (m_stationIconsAsked && !m_stations.isEmpty()) {
        // The icons follow the screen's pixel ratio, which may have changed with the window's screen.
        m_stationIconsAsked = false;
        // Without this reset the call below would find equal lists and return early. The lists are
        // passed as copies because the method assigns its arguments to these same members.
        m_layersDrawn = false;
        showLayerMarkers(QList<ChargingStation>(m_stations), QList<MarkerSpec>(m_speedCameras));
    }
    m_microphone->setGlyphSize(int(std::lround(kButtonIconSize * scaleIcon())));
    updateMarkers();
}

// Holds the view through a QPointer because the view may be deleted while the icons load; the
// icons are then dropped.
QCoro::Task<> loadPlaceholderStationIcons(QPointer<GuidancePlaceholderView> view, qreal ratio)
{
    ChargingStationIcons icons = co_await loadChargingStationIcons(ratio);
    if (view)
        view->takeStationIcons(std::move(icons));
}

// Draws the stations with the icons at hand, which may still be none, and starts loading them if
// needed. It returns early only if both lists are equal to the drawn ones and nothing has reset
// m_layersDrawn since.
void GuidancePlaceholderView::showLayerMarkers(const QList<ChargingStation> &stations,
                                               const QList<MarkerSpec> &speedCameras)
{
    if (m_layersDrawn && stations == m_stations && speedCameras == m_speedCameras)
        return;
    m_layersDrawn = true;
    m_stations = stations;
    m_speedCameras = speedCameras;
    // Icons are loaded only once there is a station to draw. The flag is set before the load
    // starts, so further calls during the wait do not ask again.
    if (!m_stationIconsAsked && !m_stations.isEmpty()) {
        m_stationIconsAsked = true;
        fireAndForget(loadPlaceholderStationIcons(this, devicePixelRatioF()));
    }
    m_layerMarkers.clear();
    m_layerMarkers.reserve(m_stations.size() + m_speedCameras.size());
    for (const ChargingStation &station : std::as_const(m_stations)) {
        MapMarker marker = chargingStationMarker(station, m_stationIcons, {});
        // The prefixes keep the ids of stations and cameras apart. A camera has no id here, so its
        // place in the list stands in: the first is speedCamera/0.
        marker.id = u"station/"_s + station.stationId;
        m_layerMarkers.append(std::move(marker));
    }
    for (qsizetype i = 0; i < m_speedCameras.size(); ++i) {
        MapMarker marker = mapMarkerFrom(m_speedCameras[i]);
        marker.id = u"speedCamera/"_s + QString::number(i);
        m_layerMarkers.append(std::move(marker));
    }
    updateMarkers();
}

void GuidancePlaceholderView::takeStationIcons(ChargingStationIcons icons)
{
    m_stationIcons = std::move(icons);
    m_layersDrawn = false; // drawn again with the icons
    showLayerMarkers(QList<ChargingStation>(m_stations), QList<MarkerSpec>(m_speedCameras));
}

// Has to run after any of the three sources has changed, since the layer is given the complete
// list each time. The own position is the last entry.
void GuidancePlaceholderView::updateMarkers()
{
    QList<MapMarker> markers = m_pointMarkers;
    markers.append(m_layerMarkers);
    markers.append(m_ownMarker);
    m_markers->setMarkers(markers);
}

} // namespace velumo
