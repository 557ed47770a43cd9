#pragma once

#include "model/color.h"
#include "model/enums.h"
#include "model/lat_lng.h"
#include "model/picture.h"
#include "model/required.h"
#include "model/uuid.h"

#include <QString>

#include <optional>

namespace velumo {

/** A place the user keeps (home, work, a preferred charging station, a destination, a restaurant), or
 *  one somebody published to all users (`published`). Published places and their pictures come from
 *  any user: decode pictures with limits and show the texts as plain text. A new place (`empty`) has
 *  a new UUID, the white colour and the placeholder picture. */
struct PlaceData {
    ModelState modelState = ModelState::empty;
    QString id = newUuid();
    QString userId{}; ///< owner
    QString name{};
    PlaceType placeType = PlaceType::empty;
    QString street{};
    QString postcode{};
    QString city{};
    QString country{};
    QString shortAddress{}; ///< the address in one line, as found
    QString description{};
    QString remarks{};
    LatLng location{};
    QString chargingStationID{};     ///< the charging station at this place (a preferred charging station)
    QString chargingStationEnbwID{}; ///< EnBW identifier of that station
    bool published = false;          ///< read from the published places
    double rating = 0.0;             ///< kept with a published place
    Color placeColor = RecordColors::white;
    std::optional<Picture> placeImage = Picture::placeholder(); ///< the picture shown; may be absent
    QString placeImageUint8ListString{};                        ///< the picture as base64 text of its encoded bytes

    /** A new place: the defaults above. */
    [[nodiscard]] static PlaceData empty() { return PlaceData{}; }

    struct CreateArgs;
    /** A filled place (model state `filled` unless given); without a colour it is white, without a
     *  picture it has none. */
    [[nodiscard]] static PlaceData create(CreateArgs args);

    /** A new place with every field of this one, the same `id` included; the picture is shared. */
    [[nodiscard]] PlaceData copy() const { return *this; }

    bool operator==(const PlaceData &) const = default;
};

struct PlaceData::CreateArgs {
    ModelState modelState = ModelState::filled;
    Required<QString> id;
    Required<QString> userId;
    Required<QString> name;
    PlaceType placeType = PlaceType::empty;
    QString street{};
    QString postcode{};
    QString city{};
    QString country{};
    Required<QString> shortAddress;
    QString description{};
    Required<QString> remarks;
    Required<LatLng> location;
    QString chargingStationID{};
    QString chargingStationEnbwID{};
    bool published = false;
    double rating = 0.0;
    Color placeColor = RecordColors::white;
    std::optional<Picture> placeImage{};
    QString placeImageUint8ListString{};
};

} // namespace velumo
