/*
 * Builds a usage record ready to insert: each construction makes a fresh UUID, while copies keep
 * theirs.
 */
#include "model/google_api_counter.h"

#include "model/uuid.h"

namespace velumo {

GoogleApiCounter::GoogleApiCounter(QDateTime accessDate_, int count_, GoogleApiNames googleApiName_, QString userId_)
    : id(newUuid()), userId(std::move(userId_)), accessDate(std::move(accessDate_)), googleApiName(googleApiName_),
      count(count_)
{
}

} // namespace velumo
