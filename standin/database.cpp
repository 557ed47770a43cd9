#include "database.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

QStringList stringsOf(const QByteArray &jsonText)
{
    QStringList list;
    const auto json = nlohmann::json::parse(jsonText.constData(), jsonText.constData() + jsonText.size(), nullptr, false);
    if (!json.is_array())
        return list;
    for (const auto &item : json)
        list.append(item.is_string() ? QString::fromStdString(item.get<std::string>()) : QString());
    return list;
}

} // namespace

QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

void SchemaCache::load(PgConnection &connection)
{
    m_tables.clear();
    m_functions.clear();

    const PgResult columns = connection.exec(
        u"SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = 'public' "
        u"ORDER BY table_name, ordinal_position"_s);
    for (int row = 0; row < columns.rowCount(); ++row) {
        TableInfo &table = m_tables[columns.text(row, 0)];
        table.name = columns.text(row, 0);
        table.columns.append(columns.text(row, 1));
    }

    const PgResult keys = connection.exec(
        u"SELECT tc.table_name, kcu.column_name FROM information_schema.table_constraints tc "
        u"JOIN information_schema.key_column_usage kcu ON kcu.constraint_schema = tc.constraint_schema "
        u"AND kcu.constraint_name = tc.constraint_name AND kcu.table_name = tc.table_name "
        u"WHERE tc.table_schema = 'public' AND tc.constraint_type = 'PRIMARY KEY' "
        u"ORDER BY tc.table_name, kcu.ordinal_position"_s);
    for (int row = 0; row < keys.rowCount(); ++row) {
        const auto it = m_tables.find(keys.text(row, 0));
        if (it != m_tables.end())
            it->primaryKey.append(keys.text(row, 1));
    }

    const PgResult functions = connection.exec(
        u"SELECT p.proname, p.pronargdefaults, p.proretset, t.typtype, p.prorettype = 'void'::regtype, "
        u"coalesce(array_to_json(p.proargnames)::text, '[]'), coalesce(array_to_json(p.proargmodes)::text, 'null'), "
        u"coalesce((SELECT json_agg(format_type(u.x, NULL) ORDER BY u.i) FROM unnest(p.proargtypes::oid[]) "
        u"WITH ORDINALITY AS u(x, i))::text, '[]') "
        u"FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace JOIN pg_type t ON t.oid = p.prorettype "
        u"WHERE n.nspname = 'public' AND p.prokind = 'f' "
        u"AND p.prorettype NOT IN ('trigger'::regtype, 'event_trigger'::regtype)"_s);
    for (int row = 0; row < functions.rowCount(); ++row) {
        FunctionInfo info;
        info.name = functions.text(row, 0);
        info.defaultedArgs = functions.text(row, 1).toInt();
        info.argTypes = stringsOf(functions.bytes(row, 7));
        const QStringList allNames = stringsOf(functions.bytes(row, 5));
        const QStringList modes = stringsOf(functions.bytes(row, 6));
        if (modes.isEmpty()) {
            info.argNames = allNames.mid(0, info.argTypes.size());
        } else {
            for (qsizetype i = 0; i < modes.size(); ++i) {
                if (modes[i] == u"i" || modes[i] == u"b" || modes[i] == u"v")
                    info.argNames.append(allNames.value(i));
            }
        }
        if (info.argNames.size() != info.argTypes.size() || info.argNames.contains(QString()))
            continue; // unnamed arguments cannot be called by name
        const bool returnsSet = functions.text(row, 2) == u"t";
        const bool isVoid = functions.text(row, 4) == u"t";
        // "c": a table's row type; "p" other than void: a record, as functions with OUT arguments give.
        const bool composite = functions.text(row, 3) == u"c" || (functions.text(row, 3) == u"p" && !isVoid);
        if (returnsSet)
            info.returns = FunctionInfo::Returns::Set;
        else if (isVoid)
            info.returns = FunctionInfo::Returns::Void;
        else if (composite)
            info.returns = FunctionInfo::Returns::Row;
        m_functions[info.name].append(info);
    }
}

const TableInfo *SchemaCache::table(const QString &name) const
{
    const auto it = m_tables.constFind(name);
    return it == m_tables.constEnd() ? nullptr : &*it;
}

QList<FunctionInfo> SchemaCache::functions(const QString &name) const
{
    return m_functions.value(name);
}

QStringList SchemaCache::tableNames() const
{
    QStringList names = m_tables.keys();
    names.sort();
    return names;
}

Database::Database(std::unique_ptr<PgConnection> connection, Connect connectMore, int poolSize)
    : m_poolSize(connectMore ? std::max(1, poolSize) : 1), m_connectMore(std::move(connectMore))
{
    auto schema = std::make_shared<SchemaCache>();
    schema->load(*connection);
    m_schema = std::move(schema);
    m_idle.push_back(std::move(connection));
}

Database::~Database() = default;

Database::Lease::Lease(Database &owner) : database(owner)
{
    QMutexLocker lock(&database.m_mutex);
    while (database.m_idle.empty() && database.m_open >= database.m_poolSize)
        database.m_released.wait(&database.m_mutex);
    schema = database.m_schema;
    if (!database.m_idle.empty()) {
        connection = std::move(database.m_idle.back());
        database.m_idle.pop_back();
    } else {
        ++database.m_open; // a new connection, opened outside the lock
        lock.unlock();
        try {
            connection = database.m_connectMore();
        } catch (...) {
            lock.relock();
            --database.m_open;
            database.m_released.wakeOne();
            throw;
        }
        return;
    }
    lock.unlock();
    if (!connection->isHealthy()) {
        try {
            connection->reset();
        } catch (...) {
            lock.relock();
            database.m_idle.push_back(std::move(connection)); // tried again on its next use
            database.m_released.wakeOne();
            throw;
        }
    }
}

Database::Lease::~Lease()
{
    const QMutexLocker lock(&database.m_mutex);
    database.m_idle.push_back(std::move(connection));
    database.m_released.wakeOne();
}

void Database::reloadSchema()
{
    const Lease lease(*this);
    auto schema = std::make_shared<SchemaCache>();
    schema->load(*lease.connection);
    const QMutexLocker lock(&m_mutex);
    m_schema = std::move(schema);
}

} // namespace velumo::standin
