// The stand-in's REST request reader on any input: the first line is the query, the second the
// Prefer header, the rest the JSON body of a write. Whatever it accepts names only columns of the
// table, since those names become SQL identifiers.

#include "fuzz_support.h"

#include "standin/database.h"
#include "standin/rest_request.h"

using namespace velumo::standin;
using namespace Qt::StringLiterals;
namespace fuzz = velumo::fuzz;

namespace {

const TableInfo &table()
{
    // The last column name holds a space and double quotes, so the names that may pass include one
    // that has to be quoted and escaped as an SQL identifier.
    static const TableInfo info{u"carData"_s,
                                {u"id"_s, u"userId"_s, u"carName"_s, u"batterySize"_s, u"lastDriven"_s, u"say \"hi\""_s},
                                {u"id"_s}};
    return info;
}

void requireColumns(const QStringList &columns)
{
    for (const QString &column : columns)
        fuzz::require(table().hasColumn(column), "every column read is a column of the table", column);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = fuzz::inputView(data, size).toByteArray();
    const qsizetype firstBreak = input.indexOf('\n');
    // With "select=id\nreturn=minimal\n{}" the breaks are at 9 and 24: the query is the first 9
    // characters, the Prefer value the 14 between the breaks (24 - 9 - 1), the body "{}".
    const qsizetype secondBreak = firstBreak < 0 ? -1 : input.indexOf('\n', firstBreak + 1);
    HttpRequest request;
    request.method = "POST";
    request.path = u"/rest/v1/carData"_s;
    request.query = firstBreak < 0 ? input : input.left(firstBreak);
    // An input of one line gets no Prefer header at all, which differs from an empty one. Without
    // a second break the length -1 takes everything that is left.
    if (firstBreak >= 0)
        request.headers.append(
            {QByteArray("prefer"), input.mid(firstBreak + 1, secondBreak < 0 ? -1 : secondBreak - firstBreak - 1)});
    request.headers.append({QByteArray("content-type"), QByteArray("application/json")});
    request.body = secondBreak < 0 ? QByteArray() : input.mid(secondBreak + 1);

    // Each reader has its own try block, so a RestError from one still lets the next ones run on
    // the same input. An exception of another type is not caught and ends the run.
    try {
        const ParsedQuery query = parseRestQuery(request, table());
        if (query.select)
            requireColumns(*query.select);
        if (query.onConflict)
            requireColumns(*query.onConflict);
        for (const Filter &filter : query.filters)
            requireColumns({filter.column});
        for (const OrderTerm &term : query.order)
            requireColumns({term.column});
    } catch (const RestError &) {
    }
    try {
        (void)preferencesOf(request);
    } catch (const RestError &) {
    }
    try {
        const nlohmann::json body = parseBody(request);
        // The columns are collected from an array of rows, so a single object such as {"id": 1} is
        // wrapped as [{"id": 1}] first.
        requireColumns(bodyColumns(table(), body.is_array() ? body : nlohmann::json::array({body})));
    } catch (const RestError &) {
    }
    return 0;
}
