// The authentication answers on any body: a session from a token answer (or from its stored text),
// and the failure text of an answer with an error status. A session read is stored as text that
// reads back to the same session.

#include "fuzz_support.h"

#include "auth/auth_request.h"
#include "auth/auth_session.h"

using namespace velumo;

namespace {

constexpr qint64 kNowS = 1'700'000'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView body = fuzz::inputView(data, size);
    const Result<AuthSession> session = parseSession(body, kNowS);
    if (session.ok()) {
        const QString stored = sessionJsonText(session.value());
        const Result<AuthSession> again = parseSession(stored.toUtf8(), kNowS + 3600);
        fuzz::require(again.ok() && again.value().accessToken == session.value().accessToken &&
                          again.value().refreshToken == session.value().refreshToken &&
                          again.value().expiresAt == session.value().expiresAt &&
                          again.value().user.id == session.value().user.id,
                      "a session read is stored as text that reads back to it", stored);
    }
    HttpAnswer answer;
    answer.status = 400 + int(size % 200);
    answer.body = body.toByteArray();
    const Failure failure = authFailure(answer);
    fuzz::require(failure.httpStatus == answer.status, "the failure keeps the answer's status");
    return 0;
}
