#pragma once

#include "backend/rest_answer.h"
#include "platform/http_call.h"

#include <QString>

#include <stdexcept>
#include <utility>

namespace velumo {

/** The error a table operation raises inside its guard when a request fails or an answer cannot be
 *  used; the guard logs its text and returns the operation's neutral value. The text is safe to log. */
class BackendError : public std::runtime_error {
public:
    explicit BackendError(const QString &text) : std::runtime_error(text.toStdString()) {}
    explicit BackendError(const Failure &failure) : BackendError(failure.detail) {}
};

/** The value of a result; raises BackendError with the failure's text when there is none. */
template <typename T> T require(Result<T> result)
{
    if (!result.ok())
        throw BackendError(result.failure());
    return std::move(result).value();
}

/** The first row of a select; raises BackendError when the select gave none. */
[[nodiscard]] inline const Json &firstRow(const Rows &rows)
{
    if (rows.empty())
        throw BackendError(QStringLiteral("the answer holds no row"));
    return rows.front();
}

} // namespace velumo
