/*
 * Turns a query assembled through chained setters into the HTTP call for a REST table endpoint,
 * and reads back the row span such an endpoint reports. The setters only record state: the latest
 * of select, insert, update, upsert and deleteRows fixes the kind, while filters and sort terms
 * pile up in call order. Filters hold raw text, with an `in` list already quoted and joined;
 * encodedQuery() percent-encodes them when buildRestCall() asks for the address. Verb, headers and
 * body then follow from the kind. Function calls share only the key headers and carry their
 * arguments in the body.
 */
#include "backend/rest_query.h"

#include "model/stored_forms.h"

#include <QUrl>

#include <algorithm>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

QByteArray encode(const QString &text)
{
    // Leaves only the unreserved characters (letters, digits, "-", ".", "_", "~") unescaped.
    return QUrl::toPercentEncoding(text);
}

QByteArray encodeColumnList(const QString &columns)
{
    const QString trimmed = columns.trimmed();
    // encode() would turn an asterisk into "%2A", so the wildcard is passed through by hand, here
    // and for each name below.
    if (trimmed == u"*"_s)
        return "*";
    QByteArrayList names;
    for (const QString &name : trimmed.split(u',')) {
        // Blanks are cut per name, since they would otherwise be encoded into it: "id, name" gives
        // "id,name", with the separating comma itself left unescaped.
        const QString column = name.trimmed();
        names.append(column == u"*"_s ? QByteArray("*") : encode(column));
    }
    return names.join(',');
}

/** One element of an `in` list: as it stands when it is plain letters, digits, "-" and "_", else in
 *  double quotes with backslashes before quotes and backslashes, so that commas, brackets and
 *  quotes inside it stay part of the value. */
QString inListElement(const QString &value)
{
    // all_of is true for an empty range, so emptiness is tested first: an empty value must become
    // "" in quotes rather than nothing between two commas. Letters outside ASCII also take the
    // quoted path.
    const bool plain = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
               c == u'_';
    });
    if (plain)
        return value;
    QString quoted = u"\""_s;
    // The value a"b\c comes out as "a\"b\\c", outer quotes included.
    for (const QChar c : value) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

/** The encoded form of a filter value. The brackets and commas of an `in` list stay as they are
 *  (the service reads them the same either way), which keeps long lists short. */
QByteArray encodeFilterValue(const RestFilter &filter)
{
    // Commas inside a quoted element stay unescaped too; the quotes around it, sent as %22, are
    // what keep them part of the value.
    if (filter.op == RestFilterOp::in)
        return QUrl::toPercentEncoding(filter.value, "(),");
    return encode(filter.value);
}

} // namespace

// A u"" literal does not end up here through the built-in pointer-to-bool conversion, because the
// class has a constructor of its own for const char16_t pointers.
RestValue::RestValue(bool value) : m_text(value ? u"true"_s : u"false"_s) {}
RestValue::RestValue(int value) : m_text(QString::number(value)) {}
RestValue::RestValue(qint64 value) : m_text(QString::number(value)) {}
RestValue::RestValue(double value) : m_text(doubleText(value)) {}

RestQuery &RestQuery::select(const QString &columns)
{
    m_kind = Kind::Select;
    m_columns = columns;
    return *this;
}

RestQuery &RestQuery::insert(Json row)
{
    m_kind = Kind::Insert;
    m_row = std::move(row);
    return *this;
}

RestQuery &RestQuery::update(Json row)
{
    m_kind = Kind::Update;
    m_row = std::move(row);
    return *this;
}

// With an empty `onConflict`, encodedQuery() leaves the on_conflict item out altogether instead of
// sending an empty one.
RestQuery &RestQuery::upsert(Json row, QStringList onConflict)
{
    m_kind = Kind::Upsert;
    m_row = std::move(row);
    m_onConflict = std::move(onConflict);
    return *this;
}

RestQuery &RestQuery::deleteRows()
{
    m_kind = Kind::Delete;
    return *this;
}

// Stores the value as unescaped text. The single-value operators and match() come through here;
// in() appends its filter itself because it has already built the list text.
RestQuery &RestQuery::filter(QString column, RestFilterOp op, RestValue value)
{
    m_filters.append(RestFilter{std::move(column), op, value.text()});
    return *this;
}

RestQuery &RestQuery::eq(QString column, RestValue value)
{
    return filter(std::move(column), RestFilterOp::eq, std::move(value));
}

RestQuery &RestQuery::neq(QString column, RestValue value)
{
    return filter(std::move(column), RestFilterOp::neq, std::move(value));
}

RestQuery &RestQuery::like(QString column, RestValue pattern)
{
    return filter(std::move(column), RestFilterOp::like, std::move(pattern));
}

RestQuery &RestQuery::gte(QString column, RestValue value)
{
    return filter(std::move(column), RestFilterOp::gte, std::move(value));
}

RestQuery &RestQuery::lte(QString column, RestValue value)
{
    return filter(std::move(column), RestFilterOp::lte, std::move(value));
}

// The values a1 and b,c are stored as (a1,"b,c"), and an empty list as (). Quoting has to happen
// before the join, while the element borders are still known.
RestQuery &RestQuery::in(QString column, const QStringList &values)
{
    QStringList elements;
    elements.reserve(values.size());
    for (const QString &value : values)
        elements.append(inListElement(value));
    m_filters.append(RestFilter{std::move(column), RestFilterOp::in, u'(' + elements.join(u',') + u')'});
    return *this;
}

// Measures each value in the same quoted and encoded form that in() and encodedQuery() produce,
// but stores the original value, so the lists can be handed to in() directly. Order and duplicates
// are kept, and no values give no chunks.
QList<QStringList> RestQuery::inChunks(const QStringList &values, qsizetype maxBytes)
{
    QList<QStringList> chunks;
    qsizetype bytes = 0;
    for (const QString &value : values) {
        // The element and the comma before it, as they go on the wire.
        const qsizetype length = QUrl::toPercentEncoding(inListElement(value), "(),").size() + 1;
        // With maxBytes 10 and the values abc, def and ghi, each counts 4: the first list grows
        // from 2 to 6 to 10, and ghi would make 14, so it opens a second list. The first element
        // is charged a comma it does not have, so the count errs on the long side by one byte.
        if (chunks.isEmpty() || (bytes + length > maxBytes && !chunks.last().isEmpty())) {
            chunks.append(QStringList());
            bytes = 2; // the brackets
        }
        chunks.last().append(value);
        bytes += length;
    }
    return chunks;
}

// A later call replaces the earlier span. The bounds are not checked here, and buildRestCall()
// uses them for a select only.
RestQuery &RestQuery::range(qint64 first, qint64 last)
{
    m_range = std::pair{first, last};
    return *this;
}

RestQuery &RestQuery::countAll()
{
    m_countAll = true;
    return *this;
}

RestQuery &RestQuery::match(const QList<std::pair<QString, RestValue>> &columns)
{
    for (const auto &[column, value] : columns)
        filter(column, RestFilterOp::eq, value);
    return *this;
}

RestQuery &RestQuery::order(QString column, bool ascending)
{
    m_order.append(RestOrder{std::move(column), ascending});
    return *this;
}

// Selecting "id, name" with eq on userId for a&b, ordered by id, gives
// select=id,name&userId=eq.a%26b&order=id.asc.nullslast. The "&", "=" and "." that give the query
// its structure are added after encoding, so those found in a value cannot be mistaken for them,
// except that "." needs no escape after the operator.
QByteArray RestQuery::encodedQuery() const
{
    QByteArrayList items;
    if (m_kind == Kind::Select)
        items.append("select=" + encodeColumnList(m_columns));
    if (m_kind == Kind::Upsert && !m_onConflict.isEmpty()) {
        QByteArrayList names;
        for (const QString &name : m_onConflict)
            names.append(encode(name.trimmed()));
        items.append("on_conflict=" + names.join(','));
    }
    // Filters are written for every kind. For an update or delete they alone limit the rows, so
    // one built without filters carries no row condition in its address.
    for (const RestFilter &filter : m_filters)
        items.append(encode(filter.column) + '=' + restOperatorName(filter.op) + '.' + encodeFilterValue(filter));
    // PostgreSQL puts nulls first in a descending sort by default, so the null placement is
    // spelled out for both directions.
    if (m_kind == Kind::Select && !m_order.isEmpty()) {
        QByteArrayList terms;
        for (const RestOrder &term : m_order)
            terms.append(encode(term.column) + (term.ascending ? ".asc" : ".desc") + ".nullslast");
        items.append("order=" + terms.join(','));
    }
    return items.join('&');
}

QByteArray restOperatorName(RestFilterOp op)
{
    switch (op) {
    case RestFilterOp::eq:
        return "eq";
    case RestFilterOp::neq:
        return "neq";
    case RestFilterOp::like:
        return "like";
    case RestFilterOp::gte:
        return "gte";
    case RestFilterOp::lte:
        return "lte";
    case RestFilterOp::in:
        return "in";
    }
    // Reached only by a value outside the enumerators; a new operator needs its own case or it
    // would be sent as an equality test.
    return "eq";
}

namespace {

void setKeyHeaders(HttpCall &call, const BackendConfig &config, const QString &bearer)
{
    call.request.setRawHeader("apikey", config.anonKey.toUtf8());
    call.request.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? config.anonKey : bearer).toUtf8());
    call.request.setRawHeader("Accept", "application/json");
}

} // namespace

HttpCall buildRestCall(const RestQuery &query, const BackendConfig &config, const QString &bearer)
{
    HttpCall call;
    // The table name is encoded as one path segment, so a "/" in it becomes "%2F". Percent-encoded
    // text is pure ASCII, which makes the Latin-1 conversion lossless.
    call.request = QNetworkRequest(
        config.endpoint(u"/rest/v1/"_s + QString::fromLatin1(encode(query.table())), query.encodedQuery()));
    setKeyHeaders(call, config, bearer);
    switch (query.kind()) {
    case RestQuery::Kind::Select:
        call.verb = "GET";
        // Both ends are included: range(0, 49) sends "0-49" and asks for 50 rows.
        if (const auto &rows = query.rowRange()) {
            call.request.setRawHeader("Range-Unit", "items");
            call.request.setRawHeader("Range", QByteArray::number(rows->first) + '-' + QByteArray::number(rows->second));
        }
        if (query.countsAll())
            call.request.setRawHeader("Prefer", "count=exact");
        return call;
    case RestQuery::Kind::Insert:
    case RestQuery::Kind::Upsert:
        call.verb = "POST";
        break;
    case RestQuery::Kind::Update:
        call.verb = "PATCH";
        break;
    // Has no body, so it returns before the shared tail and must set its own Prefer header.
    case RestQuery::Kind::Delete:
        call.verb = "DELETE";
        call.request.setRawHeader("Prefer", "return=minimal");
        return call;
    }
    call.request.setRawHeader("Content-Type", "application/json");
    // Insert and upsert are both POST; the merge-duplicates preference is what asks for an
    // existing row to be merged instead of reported as a conflict.
    call.request.setRawHeader("Prefer", query.kind() == RestQuery::Kind::Upsert
                                            ? "resolution=merge-duplicates,return=minimal"
                                            : "return=minimal");
    call.body = toJsonText(query.row());
    return call;
}

std::optional<ContentRange> parseContentRange(const QByteArray &header)
{
    // "<first>-<last>/<total>", or "*" before the slash for no row; "*" after it for an unknown total.
    const QByteArray text = header.trimmed();
    const qsizetype slash = text.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    ContentRange range;
    const QByteArray span = text.left(slash);
    const QByteArray total = text.mid(slash + 1);
    bool ok = true;
    if (total != "*") {
        // A failed conversion yields 0, so `ok` must be checked before the total can be believed.
        range.total = total.toLongLong(&ok);
        if (!ok || *range.total < 0)
            return std::nullopt;
    }
    if (span != "*") {
        // Splitting at the first dash also rejects a negative start: "-5-9" leaves an empty first
        // number, which does not convert.
        const qsizetype dash = span.indexOf('-');
        if (dash < 0)
            return std::nullopt;
        bool firstOk = false;
        bool lastOk = false;
        const qint64 first = span.left(dash).toLongLong(&firstOk);
        const qint64 last = span.mid(dash + 1).toLongLong(&lastOk);
        if (!firstOk || !lastOk || first < 0 || last < first)
            return std::nullopt;
        range.rows = std::pair{first, last};
    }
    return range;
}

HttpCall buildFunctionCall(const QString &function, const Json &arguments, const BackendConfig &config,
                           const QString &bearer)
{
    HttpCall call;
    call.verb = "POST";
    call.request = QNetworkRequest(config.endpoint(u"/rest/v1/rpc/"_s + QString::fromLatin1(encode(function))));
    setKeyHeaders(call, config, bearer);
    call.request.setRawHeader("Content-Type", "application/json");
    // A null Json would be written as the text null, so a call without arguments sends an empty
    // object instead.
    call.body = toJsonText(arguments.is_null() ? Json::object() : arguments);
    return call;
}

} // namespace velumo
