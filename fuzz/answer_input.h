#pragma once

// Turns a fuzz input into a service's answer, for the targets whose readers look at a header too.

#include "platform/http_call.h"

#include <QByteArrayView>

namespace velumo::fuzz {

/** The input as an answer with `status`: when it starts with a line "Content-Type: <value>", that
 *  line is the answer's Content-Type header and the rest its body; otherwise all of it is the body
 *  and the answer has no header. So one input picks the character set a reader decodes in, and the
 *  service's recorded answers still serve as seeds as they are. */
[[nodiscard]] inline HttpAnswer answerWithContentType(QByteArrayView input, int status)
{
    static constexpr QByteArrayView prefix = "Content-Type: ";
    HttpAnswer answer;
    answer.status = status;
    const qsizetype lineEnd = input.indexOf('\n');
    if (input.startsWith(prefix) && lineEnd >= 0) {
        answer.headers.append({"Content-Type", input.sliced(prefix.size(), lineEnd - prefix.size()).toByteArray()});
        answer.body = input.sliced(lineEnd + 1).toByteArray();
    } else {
        answer.body = input.toByteArray();
    }
    return answer;
}

} // namespace velumo::fuzz
