// The backend client's paged read (BackendClient::fetch) on any sequence of answers: the service says
// in each answer's Content-Range how many rows there are, and the client reads the rest in pages.
//
// The input holds one line per answer, in the order the requests arrive: "<rows> <Content-Range>"
// answers that many rows (at most 1,000, the service's cap) with that header ("<rows>" alone: no
// header); a line that does not start with a digit answers status 500. When the lines run out, every
// request gets an empty page. Each row is {"at": n}, n being its place in the whole read as the
// request's Range asked for it.
//
// What the read promises, whatever the answers claim: the work stays within what was answered (no
// more requests than lines plus the pages under way), no more than `kPagesInFlight` pages are open
// at once, each page asks for rows after the first answer's and below the total it claimed, and the
// rows of a successful read come in the order of the read.

#include "fuzz_support.h"
#include "scripted_network.h"

#include "backend/backend_client.h"
#include "backend/rest_query.h"
#include "platform/log.h"

#include <qcoro/qcorotask.h>

#include <spdlog/spdlog.h>

#include <memory>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kServiceRowCap = 1000;

struct Script {
    QByteArray input;
    QList<QByteArrayView> lines; ///< into `input`
    qsizetype next = 0;
    std::optional<qint64> claimedTotal; ///< the total of the first answer's Content-Range
    qint64 firstRows = 0;
    bool rangesInBounds = true;
    QString rangeProblem;
};

Script &script()
{
    static Script instance;
    return instance;
}

QByteArray rowsFrom(qint64 first, qsizetype count)
{
    QByteArray body = "[";
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            body += ',';
        body += "{\"at\":" + QByteArray::number(first + i) + '}';
    }
    return body + ']';
}

/** The first row a request asks for: its Range "<first>-<last>", or 0 without one. */
qint64 firstAsked(const fuzz::ScriptedRequest &request, std::optional<qint64> *last)
{
    const QByteArray range = request.request.rawHeader("Range");
    const qsizetype dash = range.indexOf('-');
    if (dash < 0)
        return 0;
    *last = range.mid(dash + 1).toLongLong();
    return range.left(dash).toLongLong();
}

fuzz::ScriptedAnswer answer(const fuzz::ScriptedRequest &request)
{
    Script &s = script();
    std::optional<qint64> last;
    const qint64 first = firstAsked(request, &last);
    const bool isFirstRequest = s.next == 0;
    if (!isFirstRequest) {
        const qint64 total = s.claimedTotal.value_or(-1);
        if (!last || first < s.firstRows || *last < first || *last >= total) {
            s.rangesInBounds = false;
            s.rangeProblem = u"asked %1-%2 after %3 rows of %4"_s.arg(first).arg(last.value_or(-1)).arg(s.firstRows).arg(total);
        }
    }
    fuzz::ScriptedAnswer reply;
    const QByteArrayView line = s.next < s.lines.size() ? s.lines[s.next] : QByteArrayView();
    ++s.next;
    if (!line.isEmpty() && (line[0] < '0' || line[0] > '9')) {
        reply.status = 500;
        reply.body = R"({"code":"XX000","message":"page failed"})";
        return reply;
    }
    qsizetype digits = 0;
    while (digits < line.size() && digits < 5 && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    const qsizetype rows = std::min<qsizetype>(line.first(digits).toByteArray().toLongLong(), kServiceRowCap);
    reply.body = rowsFrom(first, rows);
    if (digits < line.size()) {
        const QByteArray header = line.sliced(digits).toByteArray().trimmed();
        reply.headers.append({"Content-Range", header});
        if (isFirstRequest) {
            if (const std::optional<ContentRange> range = parseContentRange(header))
                s.claimedTotal = range->total;
        }
    }
    if (isFirstRequest)
        s.firstRows = rows;
    return reply;
}

fuzz::ScriptedNetwork &network()
{
    static auto *instance = new fuzz::ScriptedNetwork(&answer);
    return *instance;
}

BackendClient &client()
{
    static auto *instance = new BackendClient(
        BackendConfig{QUrl(u"http://127.0.0.1:54321"_s), u"anon-key"_s}, &network());
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureCoreApplication();
    appLogger()->set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Script &s = script();
    s = Script{};
    s.input = fuzz::inputView(data, size).toByteArray();
    for (qsizetype start = 0; start <= s.input.size();) {
        qsizetype end = s.input.indexOf('\n', start);
        if (end < 0)
            end = s.input.size();
        s.lines.append(QByteArrayView(s.input).sliced(start, end - start));
        start = end + 1;
    }
    network().resetCounts();

    const Result<Rows> result = fuzz::finish(client().fetch(client().from(u"carData"_s).select(u"*"_s)));

    fuzz::require(network().open() == 0, "no request of the read is left open");
    fuzz::settle(network());
    fuzz::require(network().requests() <= s.lines.size() + BackendClient::kPagesInFlight,
                  "the read sends no more requests than were answered plus the pages under way",
                  u"%1 requests for %2 answers"_s.arg(network().requests()).arg(s.lines.size()));
    fuzz::require(network().mostOpen() <= BackendClient::kPagesInFlight, "at most kPagesInFlight pages are open at once",
                  u"%1 open"_s.arg(network().mostOpen()));
    fuzz::require(s.rangesInBounds, "every page asks for rows after the first answer's and below the total",
                  s.rangeProblem);
    if (result.ok()) {
        const Rows &rows = result.value();
        if (s.claimedTotal && *s.claimedTotal > qint64(s.firstRows))
            fuzz::require(qint64(rows.size()) <= std::max<qint64>(*s.claimedTotal, s.firstRows),
                          "a read gives no more rows than the total it was told");
        for (std::size_t i = 1; i < rows.size(); ++i)
            fuzz::require(rows[i].at("at").get<qint64>() > rows[i - 1].at("at").get<qint64>(),
                          "the rows come in the order of the read");
    }
    return 0;
}
