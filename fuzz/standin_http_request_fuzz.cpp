// The stand-in's HTTP request reader on any bytes, read the way a connection reads them: one
// request after the other out of one buffer. A request it takes lies inside the buffer and holds
// exactly the body its Content-Length names; its query is read as the handlers read it.

#include "fuzz_support.h"

#include "standin/http_server.h"

using namespace velumo::standin;
using namespace Qt::StringLiterals;
namespace fuzz = velumo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray buffer = fuzz::inputView(data, size).toByteArray();
    while (true) {
        HttpRequestRead read = readHttpRequest(buffer);
        if (read.outcome == HttpRequestRead::Outcome::Refused)
            fuzz::require(read.status >= 400 && !read.message.isEmpty(), "a refusal has an error status and a reason");
        if (read.outcome != HttpRequestRead::Outcome::Complete)
            break;
        fuzz::require(read.length > 0 && read.length <= buffer.size(), "a request read lies inside the buffer");
        const QByteArray length = read.request.header("content-length");
        fuzz::require(read.request.body.size() == (length.isEmpty() ? 0 : length.toLongLong()),
                      "a request holds the body its Content-Length names");
        (void)parseQuery(read.request.query);
        (void)read.request.queryItem(u"select"_s);
        buffer.remove(0, read.length);
    }
    return 0;
}
