/*
 * Runs the place editor's searches, changes, saving and deletion on a private copy of the place.
 * Setters and found hits write to the copy and then call changed, which tells the screen to
 * redraw. The longer actions are coroutines that wait for a search, a prompt or the storage, and
 * they check an Alive guard before they touch the controller again. Every way out goes through
 * close, which acts only the first time.
 */
#include "screens/places/place_edit_controller.h"

#include "backend/places.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/route_configuration.h"
#include "platform/async.h"
#include "platform/log.h"
#include "poi/going_electric.h"
#include "poi/places_backend_google.h"
#include "poi/poi_clients.h"
#include "poi/poi_geometry.h"

#include <QFile>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

void linkStation(PlaceData &place, const ChargingStation &station)
{
    place.chargingStationID = station.stationId;
    place.chargingStationEnbwID = station.enbwStationId;
}

} // namespace

PlaceEditController::PlaceEditController(const PlaceData &place, std::shared_ptr<PlaceEditPrompts> prompts,
                                         std::function<void()> onClose, QObject *parent)
    : QObject(parent), m_place(std::make_shared<PlaceData>(place.copy())), m_prompts(std::move(prompts)),
      m_onClose(std::move(onClose))
{
}

QColor PlaceEditController::shownColor() const
{
    // The screen colour starts as kPlaceEditScreenColor and follows setColor, so a new place's
    // card also shows a colour the user has just picked.
    return m_place->modelState == ModelState::empty ? m_screenColor : QColor::fromRgba(m_place->placeColor.argb);
}

QCoro::Task<> PlaceEditController::placeSearchGoogle(QString text)
{
    // Has to be made before the first wait, while the controller surely exists; afterwards it
    // tells whether that is still so.
    const Alive alive(this);
    const QList<PlaceData> hits = co_await placesBackendGoogle().placesSearchTextAsPlaces(std::move(text));
    if (!alive)
        co_return;
    if (hits.size() == 1) {
        applyFoundPlace(hits.first());
    } else {
        const std::optional<PlaceData> chosen = co_await m_prompts->chooseFoundPlace(hits);
        if (!alive)
            co_return;
        // No choice leaves the place as it is, but the screen is still asked to redraw.
        if (chosen)
            applyFoundPlace(*chosen);
        else
            changed();
    }
    // Comes after the hit is applied, because the station search is centred on the place's
    // position. It also runs when no hit was chosen, then around the old position.
    if (m_place->placeType == PlaceType::preferredChargingStation)
        co_await placeChargingStationSearch();
}

void PlaceEditController::applyFoundPlace(const PlaceData &hit)
{
    PlaceData &place = *m_place;
    place.placeColor = Color{m_screenColor.rgba()};
    place.name = hit.name;
    place.shortAddress = hit.shortAddress;
    place.street = hit.street;
    place.postcode = hit.postcode;
    place.description = hit.description;
    place.remarks = hit.remarks;
    place.location = hit.location;
    changed();
}

QCoro::Task<> PlaceEditController::placeChargingStationSearch()
{
    const Alive alive(this);
    // Held here, so that the copy outlives the editor while the search runs.
    const std::shared_ptr<PlaceData> place = m_place;
    const LatLngBounds bounds =
        boundsAroundPoint(place->location, globalLists().globalParameters.distanceSearchForChargingStations);
    // Every network and power class: the place's own station, whatever the user's filters say.
    const RouteConfiguration everyStation;
    const QList<ChargingStation> stations =
        co_await goingElectric().getChargingStationsWithLatLngBounds(bounds, everyStation);
    if (!alive)
        co_return;
    if (stations.size() == 1) {
        linkStation(*place, stations.first());
        co_return;
    }
    const std::optional<ChargingStation> chosen = co_await m_prompts->chooseChargingStation(stations);
    if (alive && chosen)
        linkStation(*place, *chosen);
}

QCoro::Task<> PlaceEditController::changePlaceType(PlaceType type)
{
    m_place->placeType = type;
    // Announced before the station search, so that the screen does not wait for the network to
    // show the new type.
    changed();
    if (type == PlaceType::preferredChargingStation) {
        co_await placeChargingStationSearch();
    } else {
        m_place->chargingStationID.clear();
        m_place->chargingStationEnbwID.clear();
    }
}

QCoro::Task<> PlaceEditController::pickPlaceImage()
{
    const Alive alive(this);
    const std::optional<PickedImage> picked = co_await m_prompts->pickImage();
    if (!alive || !picked)
        co_return;
    // Text and picture are set together: placeSave looks at the text to decide whether the place
    // has a picture, while the screen draws placeImage.
    m_place->placeImageUint8ListString = picked->base64();
    m_place->placeImage = Picture::fromEncoded(picked->bytes);
    changed();
}

void PlaceEditController::setColor(const QColor &color)
{
    m_screenColor = color;
    // rgba() packs the colour as 0xAARRGGBB, the form shownColor reads back with fromRgba; opaque
    // red is 0xFFFF0000.
    m_place->placeColor = Color{color.rgba()};
    changed();
}

void PlaceEditController::setName(const QString &name)
{
    m_place->name = name;
    changed();
}

void PlaceEditController::setDescription(const QString &description)
{
    m_place->description = description;
    changed();
}

void PlaceEditController::setRemarks(const QString &remarks)
{
    m_place->remarks = remarks;
    changed();
}

QCoro::Task<> PlaceEditController::placeSave()
{
    const Alive alive(this);
    PlaceData &place = *m_place;
    // Saving needs a signed-in user, whose id replaces the place's former owner.
    place.userId = globalData().currentUser->id;
    if (place.placeImageUint8ListString.isEmpty()) {
        const QString asset = QString::fromLatin1(kOwnLocationImageAsset);
        // The prefix ":/" makes this a path into the application's Qt resources; Picture::asset
        // gets the path without it.
        QFile file(u":/"_s + asset);
        if (file.open(QIODevice::ReadOnly)) {
            place.placeImage = Picture::asset(asset);
            place.placeImageUint8ListString = QString::fromLatin1(file.readAll().toBase64());
        } else {
            // The missing picture is only logged, and the save goes on without it.
            appLogger()->error("PlaceEditScreen - placeSave: the picture {} is missing", asset);
        }
    }
    // Set before storing, so that the place counts as saved: shownColor then takes its own colour,
    // and a later deletion asks first instead of just closing.
    place.modelState = ModelState::filled;
    co_await storePlace(m_place);
    if (alive)
        close(true);
}

QCoro::Task<> PlaceEditController::placeDeleteWithConfirm()
{
    if (m_place->modelState == ModelState::empty) {
        close(false);
        co_return;
    }
    const Alive alive(this);
    const LanguageTexts &texts = globalData().languageTexts;
    const bool confirmed = co_await m_prompts->confirm(texts.deleteEntry, texts.deleteEntryQuestion, texts.yes,
                                                       texts.cancel);
    if (!alive || !confirmed)
        co_return;
    co_await placeListDelete(m_place->id);
    if (alive)
        close(true);
}

void PlaceEditController::back()
{
    close(true);
}

void PlaceEditController::close(bool callBack)
{
    if (m_closed)
        return;
    // Set before the signal and the callback, so that a call back into close from either of them
    // ends at the check above.
    m_closed = true;
    Q_EMIT closeRequested();
    if (callBack && m_onClose)
        m_onClose();
}

} // namespace velumo
