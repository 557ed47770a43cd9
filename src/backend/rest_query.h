#pragma once

#include "backend/backend_config.h"
#include "model/map_form.h"
#include "platform/http_call.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace velumo {

/** A filter value in the text form the REST interface compares with: texts unchanged, booleans
 *  "true"/"false", integers in decimal, reals as their shortest decimal text. */
class RestValue {
public:
    RestValue(QString text) : m_text(std::move(text)) {}                  // NOLINT(google-explicit-constructor)
    RestValue(const char16_t *text) : m_text(QString::fromUtf16(text)) {} // NOLINT(google-explicit-constructor)
    RestValue(bool value);                                                // NOLINT(google-explicit-constructor)
    RestValue(int value);                                                 // NOLINT(google-explicit-constructor)
    RestValue(qint64 value);                                              // NOLINT(google-explicit-constructor)
    RestValue(double value);                                              // NOLINT(google-explicit-constructor)
    [[nodiscard]] const QString &text() const { return m_text; }

private:
    QString m_text;
};

enum class RestFilterOp { eq, neq, like, gte, lte };

struct RestFilter {
    QString column;
    RestFilterOp op = RestFilterOp::eq;
    QString value;
    bool operator==(const RestFilter &) const = default;
};

struct RestOrder {
    QString column;
    bool ascending = true;
    bool operator==(const RestOrder &) const = default;
};

/** One request to the REST table interface, built step by step and sent by `BackendClient`:
 *
 *      client.from(u"carData"_s).select(u"*"_s).eq(u"userId"_s, me).order(u"id"_s)
 *      client.from(u"carData"_s).update(row).match({{u"id"_s, car.id}, {u"userId"_s, me}})
 *
 *  Pure data: `buildCall` turns it into the HTTP call, and tests compare that call. Every column
 *  name and value is percent-encoded on the wire, so a value holding "&", "%", ",", "#", "+" or
 *  quotes reaches the database exactly as given and can never add a filter of its own. */
class RestQuery {
public:
    enum class Kind { Select, Insert, Update, Upsert, Delete };

    explicit RestQuery(QString table) : m_table(std::move(table)) {}

    /** Reads rows; `columns` is "*" or names separated by "," (blanks after the commas allowed). */
    RestQuery &select(const QString &columns);
    /** Adds one row (a JSON object from column name to value). */
    RestQuery &insert(Json row);
    /** Changes the named columns of every row the filters keep. */
    RestQuery &update(Json row);
    /** Adds the row, or merges it into the row that has the same values in `onConflict` (the
     *  primary key when empty). */
    RestQuery &upsert(Json row, QStringList onConflict = {});
    /** Removes every row the filters keep. */
    RestQuery &deleteRows();

    RestQuery &eq(QString column, RestValue value);
    RestQuery &neq(QString column, RestValue value);
    /** An SQL LIKE pattern: "%" stands for any run of characters, "_" for one character. */
    RestQuery &like(QString column, RestValue pattern);
    RestQuery &gte(QString column, RestValue value);
    RestQuery &lte(QString column, RestValue value);
    /** One eq filter per entry, in the order given. */
    RestQuery &match(const QList<std::pair<QString, RestValue>> &columns);
    /** Sorts by the column; rows without a value come last in both directions. Several calls sort
     *  by several columns, the first call first. */
    RestQuery &order(QString column, bool ascending = true);

    [[nodiscard]] const QString &table() const { return m_table; }
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString &columns() const { return m_columns; }
    [[nodiscard]] const QList<RestFilter> &filters() const { return m_filters; }
    [[nodiscard]] const QList<RestOrder> &ordering() const { return m_order; }
    [[nodiscard]] const Json &row() const { return m_row; }
    [[nodiscard]] const QStringList &onConflict() const { return m_onConflict; }

    /** The query part of the URL, percent-encoded ("select=id%2Cname&userId=eq.…"). */
    [[nodiscard]] QByteArray encodedQuery() const;

private:
    RestQuery &filter(QString column, RestFilterOp op, RestValue value);

    QString m_table;
    Kind m_kind = Kind::Select;
    QString m_columns = QStringLiteral("*");
    QList<RestFilter> m_filters;
    QList<RestOrder> m_order;
    Json m_row;
    QStringList m_onConflict;
};

/** The HTTP call of a query: GET, POST or PATCH or DELETE on `<base>/rest/v1/<table>`, with the
 *  headers "apikey" (the public key), "Authorization: Bearer <bearer>" (the session's access token,
 *  or the public key when no session exists), JSON accept and content types, and for writes
 *  "Prefer: return=minimal" (upserts also "resolution=merge-duplicates"). */
[[nodiscard]] HttpCall buildRestCall(const RestQuery &query, const BackendConfig &config, const QString &bearer);

/** The HTTP call of a database function: POST on `<base>/rest/v1/rpc/<function>` with the arguments
 *  as a JSON object (names to values), the same key and bearer headers as a query, and JSON accept
 *  and content types. */
[[nodiscard]] HttpCall buildFunctionCall(const QString &function, const Json &arguments, const BackendConfig &config,
                                         const QString &bearer);

/** The name of a filter operator as the REST interface spells it ("eq", "neq", …). */
[[nodiscard]] QByteArray restOperatorName(RestFilterOp op);

} // namespace velumo
