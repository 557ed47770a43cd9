#pragma once

#include "model/map_form.h"
#include "platform/http_call.h"

#include <QByteArrayView>

#include <vector>

namespace velumo {

/** The rows a select answers: each a JSON object from column name to value (null where the row has
 *  no value), in the order the backend sent them. */
using Rows = std::vector<Json>;

/** Reads the answer of a select: a JSON array of objects. Anything else is a Parse failure.
 *  Never throws, never logs. */
[[nodiscard]] Result<Rows> parseRows(QByteArrayView body);

/** The failure of an answer with an error status: the kind by the status, and a short text with
 *  the status and the backend's code and message ("HTTP 409 23505: duplicate key value …"). The
 *  text never holds a header or a URL; it passes through redact() as well. */
[[nodiscard]] Failure restFailure(const HttpAnswer &answer);

/** The kind of failure an HTTP error status stands for. */
[[nodiscard]] FailureKind failureKindForStatus(int status);

/** The first JSON number inside `value` (at any depth) that is NaN or infinite, as a path
 *  ("/consumptionConstants/0/2"); empty when there is none. */
[[nodiscard]] QString nonFiniteNumberPath(const Json &value);

} // namespace velumo
