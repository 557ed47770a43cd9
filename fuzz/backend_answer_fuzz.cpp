// The backend client's answer reader on any body: the rows of a select, the failure text of an
// answer with an error status, and the search for numbers that cannot be stored in every row.

#include "fuzz_support.h"

#include "backend/rest_answer.h"

using namespace velumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input = fuzz::inputView(data, size);
    const Result<Rows> rows = parseRows(input);
    if (rows.ok()) {
        for (const Json &row : rows.value()) {
            fuzz::require(row.is_object(), "every row read is an object");
            (void)nonFiniteNumberPath(row);
        }
    }
    HttpAnswer answer;
    answer.status = 400 + int(size % 200);
    answer.body = input.toByteArray();
    const Failure failure = restFailure(answer);
    fuzz::require(failure.httpStatus == answer.status, "the failure keeps the answer's status");
    return 0;
}
