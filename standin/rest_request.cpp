/*
 * Turns the query, headers and body of a REST request into checked values, or throws a RestError
 * that already holds the status and code to answer with. parseRestQuery() sorts the query
 * parameters into select, order, conflict columns and filters, then reads the Range header;
 * preferencesOf(), parseBody() and bodyColumns() are separate steps. Column names are compared
 * with the TableInfo before they are stored, so code that builds SQL from a ParsedQuery can rely
 * on that check.
 */
#include "rest_request.h"

#include "database.h"

#include <set>

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

RestError unknownColumn(const TableInfo &table, const QString &column)
{
    return {400, u"42703"_s, u"column %1.%2 does not exist"_s.arg(table.name, column), {}, {}};
}

void requireColumn(const TableInfo &table, const QString &column)
{
    if (!table.hasColumn(column))
        throw unknownColumn(table, column);
}

// The column counts from 1 within the filter text: in "in.(a)" the bracket stands at 4, which
// parseInList() gives when the brackets are missing.
RestError filterError(const QString &value, qsizetype column, const QString &details)
{
    return {400, u"PGRST100"_s, u"\"failed to parse filter (%1)\" (line 1, column %2)"_s.arg(value).arg(column),
            details, {}};
}

/** The values of an "in" list, "(a,\"b,c\",d)": elements separated by commas, each as it stands or
 *  in double quotes, inside which a backslash takes the next character as it is. */
QStringList parseInList(const QString &value, const QString &filterText)
{
    if (!value.startsWith(u'(') || !value.endsWith(u')'))
        throw filterError(filterText, 4, u"an \"in\" list is written in brackets"_s);
    const QString inner = value.mid(1, value.size() - 2);
    QStringList values;
    // "()" is a list of no values; without this return the loop would add an empty string, which
    // is what a pair of quotes between the brackets stands for.
    if (inner.isEmpty())
        return values;
    qsizetype i = 0;
    while (true) {
        QString element;
        // Quotes count only at the start of an element; elsewhere they are kept as ordinary text,
        // as are spaces. (a,"b,c",d) gives a, then b,c, then d.
        if (i < inner.size() && inner[i] == u'"') {
            ++i;
            bool closed = false;
            while (i < inner.size()) {
                const QChar c = inner[i++];
                // The character after a backslash is added without being looked at, so an escaped
                // quote does not close the element.
                if (c == u'\\' && i < inner.size()) {
                    element += inner[i++];
                } else if (c == u'"') {
                    closed = true;
                    break;
                } else {
                    element += c;
                }
            }
            if (!closed || (i < inner.size() && inner[i] != u','))
                throw filterError(filterText, i + 4, u"unexpected text after a quoted value"_s);
        } else {
            while (i < inner.size() && inner[i] != u',')
                element += inner[i++];
        }
        values.append(element);
        if (i >= inner.size())
            break;
        ++i; // the comma
    }
    return values;
}

/** The Range header of a read ("<first>-<last>" or "<first>-"). */
void parseRange(const HttpRequest &request, ParsedQuery &parsed)
{
    const QByteArray range = request.header("range").trimmed();
    if (range.isEmpty())
        return;
    const QByteArray unit = request.header("range-unit").trimmed();
    if (!unit.isEmpty() && unit != "items")
        throw unsupported(u"the range unit \"%1\""_s.arg(QString::fromUtf8(unit)));
    const qsizetype dash = range.indexOf('-');
    bool firstOk = false;
    // Without a dash, or with one in first place as in "-5", firstOk stays false and the header is
    // refused. "0-24" gives 0 and 24, "10-" gives 10 and no end, and "5-3" is refused because it
    // ends before it starts.
    const qint64 first = dash > 0 ? range.left(dash).toLongLong(&firstOk) : -1;
    bool lastOk = true;
    const QByteArray lastText = dash > 0 ? range.mid(dash + 1) : QByteArray();
    const qint64 last = lastText.isEmpty() ? 0 : lastText.toLongLong(&lastOk);
    if (!firstOk || !lastOk || first < 0 || (!lastText.isEmpty() && last < first))
        throw RestError{416, u"PGRST103"_s, u"Requested range not satisfiable"_s,
                        u"the range \"%1\" is not of the form <first>-<last>"_s.arg(QString::fromUtf8(range)), {}};
    parsed.firstRow = first;
    if (!lastText.isEmpty())
        parsed.lastRow = last;
}

} // namespace

RestError unsupported(const QString &what)
{
    return {400, u"PGRST100"_s, u"the local stand-in does not support %1"_s.arg(what), {}, {}};
}

ParsedQuery parseRestQuery(const HttpRequest &request, const TableInfo &table)
{
    ParsedQuery parsed;
    // Without this set these names would fall through to the last branch and be taken for filters
    // on columns of that name.
    static const std::set<QString> unsupportedKeys = {u"limit"_s, u"offset"_s, u"or"_s, u"and"_s,
                                                      u"not"_s,   u"columns"_s, u"apikey"_s};
    for (const auto &[key, value] : parseQuery(request.query)) {
        if (key == u"select") {
            if (parsed.select)
                throw unsupported(u"\"select\" given twice"_s);
            QStringList columns;
            // For "*" the list is set but empty: selectRows() then takes all columns, while the
            // writes still see that a select was given and refuse it.
            if (value.trimmed() == u"*") {
                parsed.select = columns;
                continue;
            }
            for (const QString &part : value.split(u',')) {
                const QString column = part.trimmed();
                requireColumn(table, column);
                columns.append(column);
            }
            parsed.select = columns;
        } else if (key == u"order") {
            for (const QString &term : value.split(u',')) {
                const QStringList parts = term.trimmed().split(u'.');
                OrderTerm order;
                order.column = parts.value(0);
                requireColumn(table, order.column);
                // "name.desc.nullslast" gives the column name, descending true and nullsFirst
                // false. The later of two opposing words holds, and nullsFirst left unset leaves
                // the place of nulls to the database.
                for (qsizetype i = 1; i < parts.size(); ++i) {
                    if (parts[i] == u"asc")
                        order.descending = false;
                    else if (parts[i] == u"desc")
                        order.descending = true;
                    else if (parts[i] == u"nullsfirst")
                        order.nullsFirst = true;
                    else if (parts[i] == u"nullslast")
                        order.nullsFirst = false;
                    else
                        throw RestError{400, u"PGRST100"_s,
                                        u"\"failed to parse order (%1)\" (line 1, column %2)"_s.arg(term).arg(
                                            term.indexOf(parts[i]) + 1),
                                        u"unexpected \"%1\""_s.arg(parts[i]), {}};
                }
                parsed.order.append(order);
            }
        } else if (key == u"on_conflict") {
            QStringList columns;
            for (const QString &part : value.split(u',')) {
                const QString column = part.trimmed();
                requireColumn(table, column);
                columns.append(column);
            }
            parsed.onConflict = columns;
        } else if (unsupportedKeys.count(key)) {
            throw unsupported(u"the query parameter \"%1\""_s.arg(key));
        } else {
            requireColumn(table, key);
            // Only the first dot separates, so "eq.1.5" is the operator eq with the value 1.5. The
            // operator is judged before the missing dot: "foo" is reported as unknown, "eq" as cut
            // short.
            const qsizetype dot = value.indexOf(u'.');
            const QString op = dot < 0 ? value : value.left(dot);
            Filter filter{key, Operator::Eq, dot < 0 ? QString() : value.mid(dot + 1), {}};
            if (op == u"eq")
                filter.op = Operator::Eq;
            else if (op == u"neq")
                filter.op = Operator::Neq;
            else if (op == u"like")
                filter.op = Operator::Like;
            else if (op == u"gte")
                filter.op = Operator::Gte;
            else if (op == u"lte")
                filter.op = Operator::Lte;
            else if (op == u"in")
                filter.op = Operator::In;
            else
                throw RestError{400, u"PGRST100"_s,
                                u"\"failed to parse filter (%1)\" (line 1, column %2)"_s.arg(value).arg(op.size() + 1),
                                u"unexpected \"%1\" expecting one of eq, neq, like, gte, lte, in"_s.arg(op), {}};
            if (dot < 0)
                throw RestError{400, u"PGRST100"_s, u"\"failed to parse filter (%1)\" (line 1, column %2)"_s.arg(value).arg(value.size() + 1),
                                u"unexpected end of input expecting \".\""_s, {}};
            // "Ab*" becomes "Ab%"; a percent sign that is already there works as a wildcard too.
            if (filter.op == Operator::Like)
                filter.value.replace(u'*', u'%');
            if (filter.op == Operator::In)
                filter.values = parseInList(filter.value, value);
            parsed.filters.append(filter);
        }
    }
    // Read for every method, so a malformed range also refuses a write, although only selectRows()
    // uses the rows asked for.
    parseRange(request, parsed);
    return parsed;
}

Preferences preferencesOf(const HttpRequest &request)
{
    Preferences preferences;
    for (const QByteArray &raw : request.header("prefer").split(',')) {
        const QByteArray item = raw.trimmed();
        if (item.isEmpty() || item == "return=minimal")
            continue;
        // Items that match no branch are ignored, and of two resolutions the later one holds.
        // "count=exact" has to be tested before the "count=" prefix, which refuses the other kinds
        // of count.
        if (item == "resolution=merge-duplicates")
            preferences.resolution = Preferences::Resolution::Merge;
        else if (item == "resolution=ignore-duplicates")
            preferences.resolution = Preferences::Resolution::Ignore;
        else if (item.startsWith("return=") && item != "return=minimal")
            throw unsupported(u"\"Prefer: %1\" (the application never reads a written row back)"_s.arg(QString::fromUtf8(item)));
        else if (item == "count=exact")
            preferences.countExact = true;
        else if (item.startsWith("count=") || item.startsWith("missing=") || item.startsWith("tx="))
            throw unsupported(u"\"Prefer: %1\""_s.arg(QString::fromUtf8(item)));
    }
    return preferences;
}

nlohmann::json parseBody(const HttpRequest &request)
{
    const QByteArray type = request.header("content-type");
    if (!type.isEmpty() && !type.startsWith("application/json"))
        throw RestError{415, u"PGRST107"_s,
                        u"Content-Type not acceptable: %1"_s.arg(QString::fromUtf8(type)), {}, {}};
    // The depth is checked on the raw text, before a tree of that depth is built.
    if (jsonNestsDeeperThan(request.body))
        throw RestError{400, u"PGRST102"_s, u"JSON nested too deeply"_s, {}, {}};
    // The last argument turns parse exceptions off: bad or empty text gives a discarded value,
    // which becomes a RestError like the other refusals.
    auto body = nlohmann::json::parse(request.body.constData(), request.body.constData() + request.body.size(),
                                      nullptr, false);
    if (body.is_discarded())
        throw RestError{400, u"PGRST102"_s, u"Empty or invalid json"_s, {}, {}};
    return body;
}

QStringList bodyColumns(const TableInfo &table, const nlohmann::json &rows)
{
    QStringList columns;
    // A flag marks the first row, because an empty firstKeys may also come from a first object
    // without keys.
    bool first = true;
    std::set<std::string> firstKeys;
    for (const auto &row : rows) {
        if (!row.is_object())
            throw RestError{400, u"PGRST102"_s, u"All object keys must match"_s, {}, {}};
        std::set<std::string> keys;
        for (const auto &item : row.items())
            keys.insert(item.key());
        // Only the first object's keys are looked up in the table; the others must equal them as a
        // set. [{"a":1,"b":2},{"b":3,"a":4}] passes with a and b, [{"a":1},{"b":2}] is refused.
        if (first) {
            firstKeys = keys;
            for (const auto &item : row.items()) {
                const QString column = QString::fromStdString(item.key());
                if (!table.hasColumn(column))
                    throw RestError{400, u"PGRST204"_s,
                                    u"Could not find the '%1' column of '%2' in the schema cache"_s.arg(column, table.name),
                                    {}, {}};
                columns.append(column);
            }
            first = false;
        } else if (keys != firstKeys) {
            throw RestError{400, u"PGRST102"_s, u"All object keys must match"_s, {}, {}};
        }
    }
    return columns;
}

} // namespace velumo::standin
