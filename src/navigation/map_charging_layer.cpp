/*
 * Turns the charging stations in the map's view into tappable markers, lays search circles along
 * the route, and lets a tapped station become a stop-over. Loading runs in a fixed order: the
 * icons, then the stations for the visible bounds, then one marker per station. A marker's tap
 * action and the page's list share one station object, so what a tap learns about a station is
 * still there at the next tap. The loaders only fill lists on the page, which has to redraw itself
 * to show them. Code that holds a page pointer tests it again after waiting, because the page can
 * close meanwhile.
 */
#include "navigation/map_charging_layer.h"

#include "core/global_data.h"
#include "core/global_lists.h"
#include "navigation/map_route_calculation.h"
#include "navigation/map_screen.h"
#include "platform/async.h"
#include "platform/log.h"
#include "poi/going_electric.h"
#include "poi/poi_clients.h"
#include "poi/poi_geometry.h"
#include "ui/app_colors.h"
#include "ui/app_dialog.h"
#include "ui/app_text_styles.h"
#include "ui/icon_button.h"
#include "ui/separator_line.h"
#include "ui/ui_scale.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// In logical pixels: on a screen of ratio 1.5 the icons are decoded 45 device pixels wide.
constexpr int kIconWidth = 30;
constexpr QSizeF kMarkerSize{40.0, 40.0};
constexpr double kCircleBorderWidth = 2.0;
// fromRgba keeps the alpha byte 0xB4 (180 of 255), which the plain QColor(QRgb) constructor would
// drop.
const QColor kCircleBorder = QColor::fromRgba(0xB43F4A72);

// Empty or unreadable bytes give a null image, which the marker's painter skips. The device ratio
// makes Qt measure the image in logical pixels: 60 pixels at ratio 2 count as 30.
QImage decodePng(const QByteArray &bytes, qreal deviceRatio)
{
    QImage image = QImage::fromData(bytes, "PNG");
    if (image.isNull())
        return image;
    // QPainter blends premultiplied ARGB directly, without converting the image at each draw.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(deviceRatio);
    return image;
}

QLabel *centredLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // station texts come from the providers
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    AppTextStyles::body().applyTo(label);
    return label;
}

} // namespace

QCoro::Task<QByteArray> loadMarkerIconBytes(QString assetPath, int width)
{
    QImageReader reader(u":/"_s + assetPath);
    const QSize natural = reader.size();
    // size() gives the dimensions without decoding the picture. The test also keeps a zero width
    // out of the division below.
    if (!natural.isValid() || natural.width() <= 0 || width <= 0) {
        appLogger()->error("MapScreen - loadMarkerIconBytes: cannot read {}", assetPath);
        co_return QByteArray();
    }
    // An image of 60 × 90 asked for at width 45 gets 90 * 45 / 60 = 67.5, rounded to 68. The lower
    // bound of 1 keeps a very flat image from being scaled to no height at all.
    const int height = std::max(1, int(std::lround(double(natural.height()) * width / natural.width())));
    // Has to be set before read(), which then delivers the picture already scaled.
    reader.setScaledSize(QSize(width, height));
    const QImage image = reader.read(); // the first frame
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed decode and a failed encode end alike, with empty bytes, so callers have a single
    // case to test.
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        appLogger()->error("MapScreen - loadMarkerIconBytes: cannot decode {}", assetPath);
        co_return QByteArray();
    }
    co_return bytes;
}

// Returns a reference into this object, so it is valid only as long as the icons are. A value
// outside the enumeration falls through to the ac icon.
const QImage &ChargingStationIcons::of(PowerClass powerClass) const
{
    switch (powerClass) {
    case PowerClass::ac:
        return ac;
    case PowerClass::dc:
        return dc;
    case PowerClass::hpc:
        return hpc;
    }
    return ac;
}

QCoro::Task<ChargingStationIcons> loadChargingStationIcons(qreal deviceRatio)
{
    // A ratio of zero or less would give icons without pixels, so it counts as 1.
    const qreal ratio = deviceRatio > 0.0 ? deviceRatio : 1.0;
    // Rounding can change the logical width a little: 30 * 1.25 = 37.5 becomes 38 pixels, which is
    // 30.4 logical ones. The marker's painter therefore works out the size from the image itself.
    const int pixels = int(std::lround(kIconWidth * ratio));
    ChargingStationIcons icons;
    const QString acAsset = chargingStationMarkerAsset(PowerClass::ac);
    // The icons load one after another, and an asset that fails leaves only its own image null.
    icons.ac = decodePng(co_await loadMarkerIconBytes(acAsset, pixels), ratio);
    const QString dcAsset = chargingStationMarkerAsset(PowerClass::dc);
    icons.dc = decodePng(co_await loadMarkerIconBytes(dcAsset, pixels), ratio);
    const QString hpcAsset = chargingStationMarkerAsset(PowerClass::hpc);
    icons.hpc = decodePng(co_await loadMarkerIconBytes(hpcAsset, pixels), ratio);
    co_return icons;
}

MapMarker chargingStationMarker(const ChargingStation &station, const ChargingStationIcons &icons,
                                std::function<void()> onTap)
{
    // The painter below captures its icon by value. QImage shares its pixels, so this costs little
    // and the marker can outlive `icons`.
    MapMarker marker;
    marker.position = toGeoPosition(station.position);
    marker.size = kMarkerSize;
    marker.anchor = MarkerAnchor::center;
    // The icon keeps its own size in the middle of the marker, placed on whole pixels so that it is
    // copied, not resampled.
    marker.content = MarkerPainter([icon = icons.of(powerClassOf(station.maxPowerInKw))](QPainter &painter,
                                                                                         const QRectF &box) {
        // Without its icon the marker paints nothing, but it keeps its size and its tap action.
        if (icon.isNull())
            return;
        const QSizeF size = QSizeF(icon.size()) / icon.devicePixelRatio();
        // With a 30-wide icon in a 40-wide box starting at x = 100.3, the centre is 120.3, the
        // left edge 105.3, and the icon is drawn at 105.
        const QPointF topLeft = box.center() - QPointF(size.width() / 2.0, size.height() / 2.0);
        painter.drawImage(QPointF(std::round(topLeft.x()), std::round(topLeft.y())), icon);
    });
    marker.onTap = std::move(onTap);
    return marker;
}

MapCircle chargingSearchCircle(const GeoPosition &center, double radiusM)
{
    MapCircle circle;
    circle.center = center;
    circle.radiusM = radiusM;
    circle.fill = AppColors::searchCircle;
    circle.border = kCircleBorder;
    circle.borderWidth = kCircleBorderWidth;
    return circle;
}

QString chargePointsText(const ChargingStation &station)
{
    // A count of 0 is a known value and reads "0 / 4"; -1 reads "? / 4".
    const QString free =
        station.availableChargePoints < 0 ? u"?"_s : QString::number(station.availableChargePoints);
    return free + u" / "_s + QString::number(station.numberOfChargePoints);
}

QString chargingPowerText(const ChargingStation &station)
{
    // std::lround rounds halves away from zero: 22.5 kW reads "23 kW".
    return globalData().languageTexts.powerSymbol + u' ' + QString::number(std::lround(station.maxPowerInKw)) +
           u" kW"_s;
}

RoutePoint chargingStationStopOver(const ChargingStation &station)
{
    RoutePointShortOptions options;
    // calculateRoute refuses a route that contains an empty point, so the stop-over has to be
    // marked as filled.
    options.modelState = ModelState::filled;
    options.chargingStationId = station.stationId;
    options.chargingStationEnbwId = station.enbwStationId;
    options.routePointFormattedAddress = station.shortAddress;
    return RoutePoint::createShort(station.operatorName, station.position, QString(), RoutePointType::chargingStation,
                                   QList<RouteStep>{RouteStep{}}, Polyline{}, options);
}

QCoro::Task<> loadChargingStationMarkers(QPointer<MapScreen> page)
{
    if (!page)
        co_return;
    // Emptied before the first wait, so a redraw during loading shows no stations from an earlier
    // area.
    page->chargingStationMarkers.clear();
    page->loadedStations.clear();
    const qreal ratio = page->devicePixelRatioF();
    const ChargingStationIcons icons = co_await loadChargingStationIcons(ratio);
    if (!page)
        co_return;
    // Read after the icons have loaded, so that the request covers the area visible at that
    // moment.
    const std::optional<LatLngBounds> bounds = page->mapController()->visibleBounds();
    if (!bounds)
        throw std::logic_error("The map has not been laid out yet: its visible bounds are not known");
    // A copy, so that changes to the page's configuration during the request do not reach it.
    const RouteConfiguration configuration = *page->routeConfiguration();
    const QList<ChargingStation> stations =
        co_await goingElectric().getChargingStationsWithLatLngBounds(*bounds, configuration);
    if (!page)
        co_return;

    // Both lists are built aside and handed over together, without a wait in between; entry i of
    // one belongs to entry i of the other.
    QList<std::shared_ptr<ChargingStation>> loaded;
    QList<MapMarker> markers;
    loaded.reserve(stations.size());
    markers.reserve(stations.size());
    for (const ChargingStation &station : stations) {
        auto object = std::make_shared<ChargingStation>(station);
        // The tap holds the station itself: a later load that replaces the list leaves it valid.
        markers.append(chargingStationMarker(*object, icons, [page, object] {
            // The tap action is a plain callback that cannot wait, so the coroutine is started
            // detached. It receives the guarded page pointer, which is null once the page is gone.
            fireAndForget(onChargingStationMarkerTap(page, object));
        }));
        // Moved only now: the tap action above needed its own copy of the pointer first.
        loaded.append(std::move(object));
    }
    page->loadedStations = std::move(loaded);
    page->chargingStationMarkers = std::move(markers);
}

QCoro::Task<> chargingSearchCirclesAlongRoute(QPointer<MapScreen> page)
{
    if (!page)
        co_return;
    // Cleared before the checks, so that a route without a line also loses its old circles.
    page->searchCircles.clear();
    const std::shared_ptr<RouteData> &route = page->shownRoute();
    if (!route || !route->routePolyline)
        co_return;
    // The units differ: the spacing between samples is in kilometres, the radius in metres.
    const double intervalKm = page->routeConfiguration()->distanceSearchChargingStationsinKm;
    const double radiusM = globalLists().globalParameters.distanceMarkerForChargingStations;
    QList<MapCircle> circles;
    for (const GeoPosition &sample : routeSamplePoints(route->routePolyline->points, intervalKm))
        circles.append(chargingSearchCircle(sample, radiusM));
    page->searchCircles = std::move(circles);
}

QCoro::Task<> onChargingStationMarkerTap(QPointer<MapScreen> page, std::shared_ptr<ChargingStation> station)
{
    if (!page || !station)
        co_return;
    GoingElectric &client = goingElectric();
    // With an EnBW identifier one availability request is enough; without one the station's
    // details are fetched first.
    if (!station->enbwStationId.isEmpty()) {
        const int available = co_await client.getAvailabilityByEnbwId(station->enbwStationId);
        station->availableChargePoints = available;
    } else {
        const ChargingStation details = co_await client.getChargingStationDataWithID(station->stationId);
        // Details without an EnBW identifier change nothing, and the dialog shows the count the
        // station already had.
        if (!details.enbwStationId.isEmpty()) {
            // Kept on the station: the next tap asks EnBW directly.
            station->enbwStationId = details.enbwStationId;
            station->availableChargePoints = details.availableChargePoints;
        }
    }
    if (!page)
        co_return;
    // The dialog works on a copy of the station, taken after the update above, so it shows the
    // fresh count.
    const bool asStopOver = co_await showChargingStationInfoDialog(page, *station);
    if (!asStopOver || !page)
        co_return;
    const QPointer<QWidget> context(page.data());
    RoutePoint stopOver = chargingStationStopOver(*station);
    co_await routeInsertStopAndRecalculate(page, context, std::move(stopOver));
}

AppDialog *buildChargingStationInfoDialog(const ChargingStation &station)
{
    const LanguageTexts &texts = globalData().languageTexts;
    auto *box = new QWidget;
    box->setObjectName(u"chargingStationInfo"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(dialogDivider()); // under the title
    // This stretch and the one at the end of the column share the spare height, which keeps the
    // content vertically centred.
    column->addStretch(1);
    QLabel *operatorName = centredLabel(station.operatorName, box);
    operatorName->setObjectName(u"stationOperator"_s);
    column->addWidget(operatorName);
    column->addWidget(dialogDivider());
    QLabel *address = centredLabel(station.shortAddress, box);
    address->setObjectName(u"stationAddress"_s);
    column->addWidget(address);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    auto *icon = new IconView(Icon::evStation, 24, AppColors::white, box);
    row->addWidget(icon);
    QLabel *points = centredLabel(chargePointsText(station), box);
    points->setObjectName(u"stationChargePoints"_s);
    // The two figures in the row stay on one line, although centredLabel turns wrapping on.
    points->setWordWrap(false);
    row->addWidget(points);
    QLabel *power = centredLabel(chargingPowerText(station), box);
    power->setObjectName(u"stationPower"_s);
    power->setWordWrap(false);
    row->addWidget(power);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);

    // Reads the factors at each call, so the same function serves the first size and every later
    // change: at a width factor of 1.2 the box is 360 wide.
    const auto boxSize = [] {
        return QSize(int(std::lround(300 * scaleSizedBoxWidth())), int(std::lround(150 * scaleSizedBoxHeight())));
    };
    auto *dialog = new AppDialog(texts.chargingStationInfo, box, boxSize());
    followUiScale(dialog, [dialog, icon, boxSize] {
        icon->setIconSize(int(std::lround(24 * scaleIcon())));
        dialog->setRequestedContentSize(boxSize());
    });
    // The second argument is the answer the dialog ends with, read back in
    // showChargingStationInfoDialog.
    dialog->addFlatButton(texts.chargingStationInfoCancel, false)->setObjectName(u"cancelButton"_s);
    dialog->addRaisedButton(texts.asStopOver, true)->setObjectName(u"stopOverButton"_s);
    return dialog;
}

QCoro::Task<bool> showChargingStationInfoDialog(QWidget *context, ChargingStation station)
{
    // `station` is a by-value parameter and so lives in the coroutine. A dismissed dialog gives no
    // answer, which counts as false.
    const std::optional<QVariant> answer = co_await showAppDialog(context, buildChargingStationInfoDialog(station));
    co_return answer.has_value() && answer->toBool();
}

} // namespace velumo
