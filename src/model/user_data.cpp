/*
 * Assembles a user record from named arguments, moving texts, dates and the nested list of trusted
 * users into it.
 */
#include "model/user_data.h"

namespace velumo {

UserData UserData::create(CreateArgs args)
{
    // `sessionId` and `denyAllSocialContacts` are plain members without a `Required` wrapper: a
    // caller that omits them gets an empty session and contacts denied.
    return UserData{
        .modelState = ModelState::filled,
        .language = args.language.get(),
        .sessionId = std::move(args.sessionId),
        .id = std::move(args.id).take(),
        .createdAt = std::move(args.createdAt).take(),
        .lastLoggedIn = std::move(args.lastLoggedIn).take(),
        .email = std::move(args.email).take(),
        .name = std::move(args.name).take(),
        .photoUrl = std::move(args.photoUrl).take(),
        .imageUint8ListString = std::move(args.imageUint8ListString).take(),
        .address = std::move(args.address).take(),
        .postcode = std::move(args.postcode).take(),
        .city = std::move(args.city).take(),
        .denyAllSocialContacts = args.denyAllSocialContacts,
        .userName = std::move(args.userName).take(),
        .trustedUsers = std::move(args.trustedUsers).take(),
    };
}

} // namespace velumo
