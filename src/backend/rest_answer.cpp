/*
 * Turns the raw body of a REST answer into rows, or into a `Failure` with a short text, and finds
 * numbers that JSON cannot carry. Malformed input gives a failure value, not a parse exception.
 * The text of a failed request is made from the error fields of the body, or else from its start,
 * and goes through `redact` last.
 */
#include "backend/rest_answer.h"

#include "backend/answer_fields.h"
#include "model/json_depth.h"
#include "platform/log.h"

#include <cmath>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

QString shortened(QString text)
{
    // Whitespace is collapsed first, so the text stays on one line and blanks do not use up the
    // 300 characters.
    text = text.simplified();
    if (text.size() > 300)
        text = text.left(300) + u"…"_s;
    return text;
}

// Searches depth first and gives the path of the first hit: `{"a": [1.0, NaN]}` gives "/a/1".
// Empty means none, so a bad number at the root is reported as "/".
QString findNonFinite(const Json &value, const QString &path)
{
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? QString() : (path.isEmpty() ? u"/"_s : path);
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString found = findNonFinite(it.value(), path + u'/' + QString::fromStdString(it.key()));
            if (!found.isEmpty())
                return found;
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            const QString found = findNonFinite(value[i], path + u'/' + QString::number(i));
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

} // namespace

// An empty list is a success with no rows; a single element that is not an object refuses the
// whole answer.
Result<Rows> parseRows(QByteArrayView body)
{
    auto json = parseJsonOrDiscard(body);
    if (json.is_discarded())
        return Failure{FailureKind::Parse, 0, u"the answer is not JSON"_s};
    if (!json.is_array())
        return Failure{FailureKind::Parse, 0, u"the answer is not a list of rows"_s};
    Rows rows;
    rows.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (!json[i].is_object())
            return Failure{FailureKind::Parse, 0, u"/%1: the row is not an object"_s.arg(i)};
        rows.push_back(std::move(json[i]));
    }
    return rows;
}

QString answerFieldText(const nlohmann::json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null() || it->is_structured())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // A number is written out, so a code of 400 and one of "400" read the same.
    return QString::fromStdString(it->dump());
}

FailureKind failureKindForStatus(int status)
{
    if (status == 401 || status == 403)
        return FailureKind::Unauthorized;
    if (status == 404)
        return FailureKind::NotFound;
    return FailureKind::Http;
}

// Status 409 with code "23505" and message "duplicate key" gives "HTTP 409 23505: duplicate key";
// details follow in brackets.
Failure restFailure(const HttpAnswer &answer)
{
    QString text = u"HTTP %1"_s.arg(answer.status);
    const auto json = nlohmann::json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
    if (json.is_object()) {
        const QString code = answerFieldText(json, "code");
        QString message = answerFieldText(json, "message");
        if (message.isEmpty())
            message = answerFieldText(json, "msg");
        const QString details = answerFieldText(json, "details");
        if (!code.isEmpty())
            text += u' ' + code;
        if (!message.isEmpty())
            text += u": "_s + shortened(message);
        if (!details.isEmpty())
            text += u" ("_s + shortened(details) + u')';
    } else if (!answer.body.isEmpty()) {
        // Also reached by valid JSON that is not an object. Only the first 400 bytes are decoded,
        // however long the body is.
        text += u": "_s + shortened(QString::fromUtf8(answer.body.left(400)));
    }
    return Failure{failureKindForStatus(answer.status), answer.status, redact(text)};
}

QString nonFiniteNumberPath(const Json &value)
{
    return findNonFinite(value, {});
}

} // namespace velumo
