#pragma once

#include "model/triplog.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

// The trip-log list of the global lists kept in step with the backend. UI thread only.

/** Makes `triplogList` a new list of the signed-in user's regular trip logs, most recently changed
 *  first. Never raises: when the load fails (a bad row, the network) its error is logged, the list
 *  keeps what it held and the result is false, so a log-in or reload that calls it always goes on. */
QCoro::Task<bool> reloadTriplogs();

/** Stores a trip log. A regular one (`tempTriplog` false) first replaces every entry of
 *  `triplogList` with its `id`, or is appended when none has it; a temporary one never enters the
 *  list. Then saves it (`tripLogSaveAndChange`) and sets its temporary flag
 *  (`triplogChangeTempState`); the list stays changed when a save fails (the save logs it). Gives
 *  `triplogList`. */
QCoro::Task<QList<std::shared_ptr<Triplog>>> storeTriplog(std::shared_ptr<Triplog> triplog, bool tempTriplog = false);

/** Deletes every temporary trip log of the signed-in user. */
QCoro::Task<> deleteTempTriplogs();

} // namespace velumo
