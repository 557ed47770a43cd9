#pragma once

#include "http_server.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace velumo::standin {

struct TableInfo;

// How the REST table interface reads a request before anything reaches the database: the query
// (columns, filters, order, conflict columns), the Prefer header and the JSON body. Pure: names are
// checked against the table given, nothing is run.

/** A refusal with the interface's error body; thrown by the readers and the service, answered by
 *  RestService::handle(). */
struct RestError {
    int status;
    QString code;
    QString message;
    QString details;
    QString hint;
};

/** The refusal of a feature the stand-in does not have. */
[[nodiscard]] RestError unsupported(const QString &what);

enum class Operator { Eq, Neq, Like, Gte, Lte, In };

struct Filter {
    QString column;
    Operator op;
    QString value;
    QStringList values; ///< the list of an "in" filter
};

struct OrderTerm {
    QString column;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

struct ParsedQuery {
    std::optional<QStringList> select;
    /** The rows asked for by the Range header: the first index and, when given, the last. */
    qint64 firstRow = 0;
    std::optional<qint64> lastRow;
    QList<Filter> filters;
    QList<OrderTerm> order;
    std::optional<QStringList> onConflict;
};

/** Reads the query of a request on `table`: select, order, on_conflict, the column filters and the
 *  Range header.
 *  Every column named must be one of the table's; throws `RestError` otherwise and for anything the
 *  stand-in does not support. */
[[nodiscard]] ParsedQuery parseRestQuery(const HttpRequest &request, const TableInfo &table);

struct Preferences {
    enum class Resolution { None, Merge, Ignore };
    Resolution resolution = Resolution::None;
    bool countExact = false;
};

/** Reads the Prefer header; throws `RestError` for a preference the stand-in does not support. */
[[nodiscard]] Preferences preferencesOf(const HttpRequest &request);

/** Reads the JSON body of a write; throws `RestError` for another content type, text that is not
 *  JSON, or JSON nested deeper than `kMaxJsonDepth`. */
[[nodiscard]] nlohmann::json parseBody(const HttpRequest &request);

/** The columns a write names: the keys of its object(s), each checked against the table; every
 *  object must have the same keys. Throws `RestError` otherwise. */
[[nodiscard]] QStringList bodyColumns(const TableInfo &table, const nlohmann::json &rows);

} // namespace velumo::standin
