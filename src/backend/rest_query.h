#pragma once

#include "backend/backend_config.h"
#include "model/map_form.h"
#include "platform/http_call.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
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

enum class RestFilterOp { eq, neq, like, gte, lte, in };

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
    /** Keeps rows whose column equals one of the values (none: no row). Each value reaches the
     *  database as given, commas, quotes and brackets included. Long lists belong in several
     *  requests: see `inChunks`. */
    RestQuery &in(QString column, const QStringList &values);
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

    /** Asks for the rows from index `first` to `last` (both included, counted from 0) of the
     *  select's result, as the "Range" header does. The service answers at most its row cap. */
    RestQuery &range(qint64 first, qint64 last);
    /** Asks the service to tell how many rows the select has in all ("Prefer: count=exact"); the
     *  answer's Content-Range then ends with that number instead of "*". */
    RestQuery &countAll();
    [[nodiscard]] const std::optional<std::pair<qint64, qint64>> &rowRange() const { return m_range; }
    [[nodiscard]] bool countsAll() const { return m_countAll; }

    /** The query part of the URL, percent-encoded ("select=id%2Cname&userId=eq.…"). */
    [[nodiscard]] QByteArray encodedQuery() const;

    /** The longest encoded value list one `in` filter gets, in bytes: with it the whole address stays
     *  well below the 8 KB request line that proxies in front of the service accept. */
    static constexpr qsizetype kMaxInListBytes = 6000;
    /** Splits values into lists for one `in` filter each, in their order, each list's encoded text
     *  at most `maxBytes` long (a single longer value gets a list of its own). */
    [[nodiscard]] static QList<QStringList> inChunks(const QStringList &values, qsizetype maxBytes = kMaxInListBytes);

private:
    RestQuery &filter(QString column, RestFilterOp op, RestValue value);

    QString m_table;
    Kind m_kind = Kind::Select;
    QString m_columns = QStringLiteral("*");
    QList<RestFilter> m_filters;
    QList<RestOrder> m_order;
    Json m_row;
    QStringList m_onConflict;
    std::optional<std::pair<qint64, qint64>> m_range;
    bool m_countAll = false;
};

/** The HTTP call of a query: GET, POST or PATCH or DELETE on `<base>/rest/v1/<table>`, with the
 *  headers "apikey" (the public key), "Authorization: Bearer <bearer>" (the session's access token,
 *  or the public key when no session exists), JSON accept and content types, for writes
 *  "Prefer: return=minimal" (upserts also "resolution=merge-duplicates"), and for selects the
 *  "Range" of rows and "Prefer: count=exact" when the query asks for them. */
[[nodiscard]] HttpCall buildRestCall(const RestQuery &query, const BackendConfig &config, const QString &bearer);

/** The row span an answer's Content-Range names: the first and last row index (nothing when the
 *  answer holds no row, written "*") and, after the slash, the count of all rows (nothing for "*"). */
struct ContentRange {
    std::optional<std::pair<qint64, qint64>> rows;
    std::optional<qint64> total;
};
/** Reads a Content-Range header; nothing when it is missing or malformed. */
[[nodiscard]] std::optional<ContentRange> parseContentRange(const QByteArray &header);

/** The HTTP call of a database function: POST on `<base>/rest/v1/rpc/<function>` with the arguments
 *  as a JSON object (names to values), the same key and bearer headers as a query, and JSON accept
 *  and content types. */
[[nodiscard]] HttpCall buildFunctionCall(const QString &function, const Json &arguments, const BackendConfig &config,
                                         const QString &bearer);

/** The name of a filter operator as the REST interface spells it ("eq", "neq", …). */
[[nodiscard]] QByteArray restOperatorName(RestFilterOp op);

} // namespace velumo
