/*
 * Offers a place to others in two ways: publishing it to all users, or sending it to one trusted
 * user. Publishing asks first, then updates the shared list in memory and writes to the database.
 * Sharing asks for a receiver and sends a notification that carries only the place's id and name.
 */
#include "social/place_sharing.h"

#include "backend/database_backend_supabase.h"
#include "backend/notification_operations.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/async.h"
#include "social/notification_composition.h"

namespace velumo {

QCoro::Task<> publishPlace(std::shared_ptr<SharingPrompts> prompts, PlaceData place)
{
    const LanguageTexts &texts = globalData().languageTexts;
    const bool confirmed =
        co_await prompts->askYesNo(texts.publishPlaceTitle, texts.publishPlaceQuestion, texts.yes, texts.cancel);
    if (!confirmed)
        co_return;
    // The returned list is not needed here; the wait lets a failure that is thrown reach the
    // caller.
    co_await storeSharedPlace(std::move(place));
}

QCoro::Task<QList<std::shared_ptr<PlaceData>>> storeSharedPlace(PlaceData place)
{
    // The list holds a copy of its own: later edits of the user's place reach the published one
    // only when it is published again.
    place.published = true;
    place.userId = globalData().currentUser->id;
    // Copied after both fields are set, so list and database get the same values, and before place
    // is moved away below.
    auto published = std::make_shared<PlaceData>(place);
    QList<std::shared_ptr<PlaceData>> &list = globalLists().sharedPlaceList;
    bool replaced = false;
    // The loop runs on after a match: with ids 4, 7, 7 and a place 7, both later entries end up
    // pointing to the one new object.
    for (std::shared_ptr<PlaceData> &entry : list) {
        if (entry->id == place.id) {
            entry = published;
            replaced = true;
        }
    }
    if (!replaced)
        list.append(published);
    co_await databaseBackend().placeSharedSaveAndChange(std::move(place));
    co_return QList<std::shared_ptr<PlaceData>>(globalLists().sharedPlaceList);
}

QCoro::Task<> sharePlace(std::shared_ptr<SharingPrompts> prompts, PlaceData place)
{
    const QList<UserData> candidates; // none: the picker offers every trusted user
    const std::optional<UserData> receiver = co_await prompts->pickTrustedUser(candidates);
    if (!receiver || receiver->id.isEmpty())
        co_return;
    // The notification is composed before sending starts, so it no longer depends on place, which
    // ends with this coroutine.
    fireAndForget(sendNotification(composeNotification(NotificationClass::placeShare, *receiver,
                                                       {.sharedDataId = place.id, .sharedDescription = place.name})));
}

} // namespace velumo
