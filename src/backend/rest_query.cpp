#include "backend/rest_query.h"

#include "model/stored_forms.h"

#include <QUrl>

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
    if (trimmed == u"*"_s)
        return "*";
    QByteArrayList names;
    for (const QString &name : trimmed.split(u',')) {
        const QString column = name.trimmed();
        names.append(column == u"*"_s ? QByteArray("*") : encode(column));
    }
    return names.join(',');
}

} // namespace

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
    for (const RestFilter &filter : m_filters)
        items.append(encode(filter.column) + '=' + restOperatorName(filter.op) + '.' + encode(filter.value));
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
    }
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
    call.request = QNetworkRequest(
        config.endpoint(u"/rest/v1/"_s + QString::fromLatin1(encode(query.table())), query.encodedQuery()));
    setKeyHeaders(call, config, bearer);
    switch (query.kind()) {
    case RestQuery::Kind::Select:
        call.verb = "GET";
        return call;
    case RestQuery::Kind::Insert:
    case RestQuery::Kind::Upsert:
        call.verb = "POST";
        break;
    case RestQuery::Kind::Update:
        call.verb = "PATCH";
        break;
    case RestQuery::Kind::Delete:
        call.verb = "DELETE";
        call.request.setRawHeader("Prefer", "return=minimal");
        return call;
    }
    call.request.setRawHeader("Content-Type", "application/json");
    call.request.setRawHeader("Prefer", query.kind() == RestQuery::Kind::Upsert
                                            ? "resolution=merge-duplicates,return=minimal"
                                            : "return=minimal");
    call.body = toJsonText(query.row());
    return call;
}

HttpCall buildFunctionCall(const QString &function, const Json &arguments, const BackendConfig &config,
                           const QString &bearer)
{
    HttpCall call;
    call.verb = "POST";
    call.request = QNetworkRequest(config.endpoint(u"/rest/v1/rpc/"_s + QString::fromLatin1(encode(function))));
    setKeyHeaders(call, config, bearer);
    call.request.setRawHeader("Content-Type", "application/json");
    call.body = toJsonText(arguments.is_null() ? Json::object() : arguments);
    return call;
}

} // namespace velumo
