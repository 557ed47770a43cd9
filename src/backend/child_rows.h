#pragma once

#include "backend/backend_client.h"
#include "backend/rest_answer.h"
#include "backend/rest_query.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

namespace velumo {

/** The child rows of many parent rows (the stations of trip logs, the points of routes), read with
 *  one `in` request per chunk of parent ids instead of one request per parent.
 *
 *  A load walks its parents in order and asks `of(id)` for each; a parent whose chunk could not be
 *  read raises that chunk's failure there, so the load fails at the same parent, with the same
 *  error, as a read per parent would, and keeps what it built before it. */
class ChildRows {
public:
    /** The rows of `parentId`, in the order of the read (empty when it has none). Raises
     *  BackendError with the failure of the request that was to read them. */
    [[nodiscard]] const Rows &of(const QString &parentId) const;

    /** Reads the children of `parentIds` (each at most once): `query` is the select with its
     *  columns and order, to which each request adds `column`=in.(chunk). Every chunk is requested at
     *  once; the call ends when all have answered. */
    [[nodiscard]] static QCoro::Task<ChildRows> fetch(BackendClient &client, RestQuery query, QString column,
                                                      QStringList parentIds);

    /** The longest encoded id list of one request (default `RestQuery::kMaxInListBytes`); tests make
     *  chunks small with it, down to one id each, which reads exactly as one request per parent. */
    static void setMaxChunkBytes(qsizetype bytes);

private:
    QHash<QString, Rows> m_rows;
    QHash<QString, Failure> m_failures; ///< by parent id, for the parents of a chunk that failed
};

/** The ids of parent rows, in order, up to the first row without a readable text `id`: the load
 *  refuses that row itself when it reaches it, so nothing after it needs its children. */
[[nodiscard]] QStringList parentIdsOf(const Rows &parents);

} // namespace velumo
