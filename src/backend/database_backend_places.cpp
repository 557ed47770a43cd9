/*
 * Loads, saves and deletes places in two tables, one for the users' own places and one for
 * published ones. A single reader, placeFromRow, serves both and also turns another user's place
 * into a copy for the signed-in user, while the two row builders share the functions that write
 * the common columns. Saving first looks for the id and then inserts or updates. The class methods
 * log failures instead of passing them on, so callers see an empty or partial result at most.
 */
#include "backend/database_backend_supabase.h"

#include "core/global_data.h"
#include "model/enum_names.h"
#include "model/uuid.h"

#include <QByteArray>

#include <utility>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

const QString kPlaceTable = u"placeData"_s;
const QString kSharedPlaceTable = u"placeDataShared"_s;

QString signedInUserId()
{
    return globalData().currentUser->id;
}

/** How a stored place is read: from the user's places, from the published ones, or as the copy of
 *  another user's place that the signed-in user receives. */
enum class PlaceSource { own, published, receivedCopy };

// The source decides a few fields. A received copy gets a new id and the signed-in user as owner,
// while other rows keep what is stored. Only a published row sets published and has its rating
// read; elsewhere the rating is 0.
PlaceData placeFromRow(const Json &row, PlaceSource source)
{
    const MapReader reader(row, source == PlaceSource::published ? "placeDataShared" : "placeData");
    const auto text = [&reader](std::string_view key) { return reader.optText(key).value_or(QString()); };

    // The picture: the placeholder when the place has none (no column, or the empty text a place
    // without a picture is saved with); otherwise the stored bytes, which must be base64.
    std::optional<Picture> picture = Picture::placeholder();
    // Stays empty when the placeholder is used, so saving the place writes empty text again and
    // not the placeholder's bytes.
    QString pictureText;
    if (const std::optional<QString> stored = reader.optText("placeImageUint8ListString");
        stored && !stored->isEmpty()) {
        // Decoding is strict: a character outside the base64 alphabet makes the result false
        // instead of being skipped. TWFu gives the three bytes of Man, while TW!u is refused.
        const auto decoded =
            QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            reader.fail("placeImageUint8ListString", "the picture is not base64 text");
        // Dereferencing decoded relies on reader.fail throwing and not returning.
        picture = Picture::fromEncoded(*decoded);
        pictureText = *stored;
    }

    const bool copy = source == PlaceSource::receivedCopy;
    return PlaceData::create({
        .id = copy ? newUuid() : text("id"),
        .userId = copy ? signedInUserId() : text("userId"),
        .name = text("name"),
        .placeType = reader.optEnumIndex<PlaceType>("placeType").value_or(PlaceType::empty),
        .street = text("street"),
        .postcode = text("postcode"),
        .city = text("city"),
        .country = text("country"),
        .shortAddress = text("shortAddress"),
        .description = text("description"),
        .remarks = text("remarks"),
        .location = reader.optPosition("locationLat", "locationLng"),
        .chargingStationID = text("chargingStationID"),
        .chargingStationEnbwID = text("chargingStationEnbwID"),
        .published = source == PlaceSource::published,
        .rating = source == PlaceSource::published ? reader.optAnyNumber("rating").value_or(0.0) : 0.0,
        .placeColor = reader.optColor("placeColor").value_or(RecordColors::transparentBlack),
        .placeImage = std::move(picture),
        .placeImageUint8ListString = pictureText,
    });
}

/** The columns both tables share, in their stored order from `name` to `shortAddress`. */
void writeAddressColumns(Json &row, const PlaceData &place)
{
    row["name"] = toStd(place.name);
    row["description"] = toStd(place.description);
    row["remarks"] = toStd(place.remarks);
    row["street"] = toStd(place.street);
    row["postcode"] = toStd(place.postcode);
    row["city"] = toStd(place.city);
    row["country"] = toStd(place.country);
    row["shortAddress"] = toStd(place.shortAddress);
}

/** `chargingStationID` … `placeImageUint8ListString`; the EnBW identifier only when inserting. */
void writeStationAndLookColumns(Json &row, const PlaceData &place, bool insert)
{
    // An update leaves the chargingStationEnbwID column out, so the table keeps the value from the
    // insertion even if the place now carries another.
    row["chargingStationID"] = toStd(place.chargingStationID);
    if (insert)
        row["chargingStationEnbwID"] = toStd(place.chargingStationEnbwID);
    row["locationLat"] = place.location.latitude;
    row["locationLng"] = place.location.longitude;
    row["placeColor"] = toStd(colorToHexString(place.placeColor));
    // Stored as a number and read back with optEnumIndex, so the order of the enumerators in
    // PlaceType must not change once rows exist.
    row["placeType"] = enumIndex(place.placeType);
    row["placeImageUint8ListString"] = toStd(place.placeImageUint8ListString);
}

// The id is written only on insertion; an update finds its row by the id and leaves it alone. The
// owner written is the signed-in user, whatever place.userId says.
Json placeRow(const PlaceData &place, bool insert)
{
    Json row = Json::object();
    if (insert)
        row["id"] = toStd(place.id);
    row["userId"] = toStd(signedInUserId());
    writeAddressColumns(row, place);
    writeStationAndLookColumns(row, place, insert);
    return row;
}

/** A published place's row, owned by the signed-in user (the backend refuses any other owner). */
Json sharedPlaceRow(const PlaceData &place, bool insert)
{
    Json row = Json::object();
    // An update leaves id and owner as stored; placeSharedSaveAndChange uses both as the filter
    // instead.
    if (insert) {
        row["id"] = toStd(place.id);
        row["userId"] = toStd(signedInUserId());
    }
    // Also written on updates, so after a change of the user's name the stored one follows with
    // the next save of the place.
    row["sharedByUserName"] = toStd(globalData().currentUser->name);
    writeAddressColumns(row, place);
    writeStationAndLookColumns(row, place, insert);
    row["rating"] = place.rating;
    return row;
}

} // namespace

QCoro::Task<QList<PlaceData>> DatabaseBackendSupabase::placeLoad()
{
    // Filled row by row outside the try block: an off-globe position costs one place, while
    // another error ends the loop and returns the places read so far.
    QList<PlaceData> places;
    try {
        RestQuery query = client->from(kPlaceTable).select(u"*"_s).eq(u"userId"_s, signedInUserId()).order(u"id"_s);
        const Rows rows = require(co_await client->fetch(std::move(query)));
        for (const Json &row : rows) {
            try {
                places.append(placeFromRow(row, PlaceSource::own));
            } catch (const OffGlobePositionError &error) {
                logSkippedRow(LogPrefix::DatabaseBackendSupabase, u"placeLoad", error);
            }
        }
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"placeLoad", std::current_exception());
    }
    co_return places;
}

QCoro::Task<QList<PlaceData>> DatabaseBackendSupabase::placeSharedLoad()
{
    QList<PlaceData> places;
    try {
        // No filter by user, because the published places of all users are wanted here.
        RestQuery selection = client->from(kSharedPlaceTable).select(u"*"_s).order(u"id"_s);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        // Other users write these rows: one that is off the globe leaves out that place alone.
        for (const Json &row : rows) {
            try {
                places.append(placeFromRow(row, PlaceSource::published));
            } catch (const OffGlobePositionError &error) {
                logSkippedRow(LogPrefix::DatabaseBackendSupabase, u"placeSharedLoad", error);
            }
        }
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"placeSharedLoad", std::current_exception());
    }
    co_return places;
}

QCoro::Task<> DatabaseBackendSupabase::placeSaveAndChange(PlaceData place)
{
    try {
        RestQuery existingQuery =
            client->from(kPlaceTable).select(u"id"_s).eq(u"id"_s, place.id).eq(u"userId"_s, signedInUserId());
        // The answer serves only to choose between insertion and update. If this query fails, its
        // exception skips both, so nothing is written on a guess.
        const Rows existing = require(co_await client->fetch(std::move(existingQuery)));
        if (existing.empty()) {
            RestQuery insertion = client->from(kPlaceTable).insert(placeRow(place, true));
            require(co_await client->execute(std::move(insertion)));
        } else {
            RestQuery update = client->from(kPlaceTable).update(placeRow(place, false)).eq(u"id"_s, place.id);
            require(co_await client->execute(std::move(update)));
        }
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"placeSaveAndChange", std::current_exception());
    }
}

// Takes a whole place but uses only its id; the owner in the filter is the signed-in user.
QCoro::Task<> DatabaseBackendSupabase::placeDelete(PlaceData place)
{
    try {
        QList<std::pair<QString, RestValue>> match{{u"id"_s, place.id}, {u"userId"_s, signedInUserId()}};
        RestQuery deletion = client->from(kPlaceTable).deleteRows().match(match);
        require(co_await client->execute(std::move(deletion)));
    } catch (...) {
        logOperationError(LogPrefix::SupabaseDatabaseBackend, u"placeDelete", std::current_exception());
    }
}

// Unlike personalRouteLoadShared, this does not throw: a failure gives PlaceData::empty(), which
// the caller has to tell from a real place. The copy is returned without being stored.
QCoro::Task<PlaceData> DatabaseBackendSupabase::placeLoadShared(QString placeId, QString userId)
{
    try {
        // Here userId is the owner who shared the place. The signed-in user becomes the owner only
        // in the copy that placeFromRow makes.
        QList<std::pair<QString, RestValue>> match{{u"userId"_s, userId}, {u"id"_s, placeId}};
        RestQuery selection = client->from(kPlaceTable).select(u"*"_s).match(match);
        const Rows rows = require(co_await client->fetch(std::move(selection)));
        co_return placeFromRow(firstRow(rows), PlaceSource::receivedCopy);
    } catch (...) {
        logOperationError(LogPrefix::SupaBaseDatabaseBackend, u"placeLoadShared", std::current_exception());
    }
    co_return PlaceData::empty();
}

QCoro::Task<> DatabaseBackendSupabase::placeSharedSaveAndChange(PlaceData place)
{
    try {
        // Looks for the id alone, without the owner. If another user has published a place under
        // it, the update branch is taken and its userId filter matches no row, so that place stays
        // as it is.
        RestQuery selection = client->from(kSharedPlaceTable).select(u"id"_s).eq(u"id"_s, place.id);
        const Rows existing = require(co_await client->fetch(std::move(selection)));
        if (existing.empty()) {
            RestQuery insertion = client->from(kSharedPlaceTable).insert(sharedPlaceRow(place, true));
            require(co_await client->execute(std::move(insertion)));
        } else {
            RestQuery update = client->from(kSharedPlaceTable)
                                   .update(sharedPlaceRow(place, false))
                                   .eq(u"id"_s, place.id)
                                   .eq(u"userId"_s, signedInUserId());
            require(co_await client->execute(std::move(update)));
        }
    } catch (...) {
        logOperationError(LogPrefix::DatabaseBackendSupabase, u"placeSharedSaveAndChange", std::current_exception());
    }
}

} // namespace velumo
