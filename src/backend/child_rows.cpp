/*
 * Loads the child rows of many parents in a few requests and hands them out per parent. `fetch`
 * splits the parent ids into chunks, reads the chunks side by side and files the rows, or a
 * chunk's failure, under the parent ids; `of` then looks up one parent and raises the failure if
 * there is one.
 */
#include "backend/child_rows.h"

#include "backend/backend_error.h"

#include <QSet>

#include <utility>

namespace velumo {

namespace {
qsizetype s_maxChunkBytes = RestQuery::kMaxInListBytes;
} // namespace

void ChildRows::setMaxChunkBytes(qsizetype bytes)
{
    s_maxChunkBytes = bytes;
}

const Rows &ChildRows::of(const QString &parentId) const
{
    if (const auto failure = m_failures.constFind(parentId); failure != m_failures.constEnd())
        throw BackendError(*failure);
    // Static, so that the returned reference outlives the call. An id that was never asked for
    // gets this empty list too.
    static const Rows none;
    const auto rows = m_rows.constFind(parentId);
    return rows == m_rows.constEnd() ? none : *rows;
}

QCoro::Task<ChildRows> ChildRows::fetch(BackendClient &client, RestQuery query, QString column,
                                        QStringList parentIds)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &id : parentIds) {
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    }
    const QList<QStringList> chunks = RestQuery::inChunks(unique, s_maxChunkBytes);
    std::vector<QCoro::Task<Result<Rows>>> reads;
    reads.reserve(std::size_t(chunks.size()));
    for (const QStringList &chunk : chunks) {
        RestQuery read = query;
        read.in(column, chunk);
        // A QCoro task runs as soon as it is created, so each chunk is under way before the first
        // is awaited below.
        reads.push_back(client.fetch(std::move(read)));
    }

    ChildRows children;
    // The select must include this column, or its rows are dropped below.
    const std::string key = column.toStdString();
    for (std::size_t i = 0; i < reads.size(); ++i) {
        Result<Rows> rows = co_await std::move(reads[i]);
        if (!rows.ok()) {
            // One failed request stands for each id of its chunk; the loop goes on, so the other
            // chunks are still awaited.
            for (const QString &id : chunks[qsizetype(i)])
                children.m_failures.insert(id, rows.failure());
            continue;
        }
        for (Json &row : rows.value()) {
            const auto parent = row.find(key);
            if (parent == row.end() || !parent->is_string())
                continue; // a row the filter kept always has the parent's id
            children.m_rows[QString::fromStdString(parent->get<std::string>())].push_back(std::move(row));
        }
    }
    co_return children;
}

QStringList parentIdsOf(const Rows &parents)
{
    QStringList ids;
    ids.reserve(qsizetype(parents.size()));
    for (const Json &row : parents) {
        const auto id = row.is_object() ? row.find("id") : row.end();
        if (!row.is_object() || id == row.end() || !id->is_string())
            break;
        ids.append(QString::fromStdString(id->get<std::string>()));
    }
    return ids;
}

} // namespace velumo
