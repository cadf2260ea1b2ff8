/*
 * Keeps the session history in SQLite or PostgreSQL through Qt's SQL module. HistoryStore owns one
 * named Qt connection: the constructor opens it and migrates the schema, every query looks it up
 * by name, and the destructor closes it and removes it. Writes go through
 * Connection::in_transaction, which takes the write lock up front and rolls back on any exception.
 * Reads first fetch session rows with entry_of, then fill each entry's values, incident counts and
 * stretch values through load_details. Statement wraps a QSqlQuery, binds values by position and
 * turns any refusal into a HistoryError.
 */
#include "History/history_store.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <memory>
#include <tuple>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <map>
#include <utility>

namespace zarvo {

namespace {

using Engine = HistoryLocation::Engine;

// Qt strings carry UTF-8 in both directions, so text and keys round-trip unchanged.
QString text(const std::string& value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }
std::string utf8(const QVariant& value) { return value.toString().toStdString(); }

// The schema, one step per version: a history at version n runs the steps
// after n, in one transaction. A step never changes once it has shipped.
std::vector<std::string> migration_step(Engine engine, int version)
{
    // Only the id column's syntax differs between the two engines. The rest of the schema text is
    // shared.
    const std::string id_column = engine == Engine::sqlite ? "id INTEGER PRIMARY KEY AUTOINCREMENT"
                                                           : "id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
    switch (version) {
    case 1:
        return {
            "CREATE TABLE sessions (" + id_column +
                ", app TEXT NOT NULL, build TEXT NOT NULL, device TEXT NOT NULL, serial TEXT NOT NULL,"
                " start_time DOUBLE PRECISION NOT NULL, duration DOUBLE PRECISION NOT NULL, samples BIGINT NOT NULL,"
                " log_path TEXT NOT NULL, report_path TEXT NOT NULL, screens_path TEXT NOT NULL)",
            "CREATE TABLE session_values (session_id BIGINT NOT NULL REFERENCES sessions (id),"
            " key TEXT NOT NULL, value DOUBLE PRECISION NOT NULL, PRIMARY KEY (session_id, key))",
            "CREATE TABLE session_incidents (session_id BIGINT NOT NULL REFERENCES sessions (id),"
            " kind TEXT NOT NULL, count BIGINT NOT NULL, PRIMARY KEY (session_id, kind))",
            // A trend reads one key of every session of an app in time order:
            // these indexes answer it without touching the tables' rows.
            "CREATE INDEX sessions_by_app ON sessions (app, start_time, id, build, device)",
            "CREATE INDEX sessions_by_device ON sessions (app, device, start_time, id, build)",
            "CREATE INDEX session_values_by_key ON session_values (key, session_id, value)",
        };
    case 2:
        // Incidents counted by cause too, and each stretch's summary.
        return {
            "CREATE TABLE incident_counts (session_id BIGINT NOT NULL REFERENCES sessions (id),"
            " kind TEXT NOT NULL, cause TEXT NOT NULL, count BIGINT NOT NULL, PRIMARY KEY (session_id, kind, cause))",
            "INSERT INTO incident_counts (session_id, kind, cause, count)"
            " SELECT session_id, kind, '', count FROM session_incidents",
            "DROP TABLE session_incidents",
            "CREATE TABLE stretch_values (session_id BIGINT NOT NULL REFERENCES sessions (id),"
            " stretch TEXT NOT NULL, key TEXT NOT NULL, value DOUBLE PRECISION NOT NULL,"
            " PRIMARY KEY (session_id, stretch, key))",
            "CREATE INDEX stretch_values_by_key ON stretch_values (key, stretch, session_id, value)",
        };
    // A version with no step yields no statements, so migrating toward it changes no tables.
    default:
        return {};
    }
}

// The atomic counter gives every connection a distinct Qt name, even across threads. The first one
// is "zarvo_history_1".
std::string connection_name()
{
    static std::atomic<unsigned long long> next{0};
    return "zarvo_history_" + std::to_string(++next);
}

// One statement and its values, bound in order. A statement without values
// runs as it is: PostgreSQL prepares only queries, not a CREATE TABLE.
class Statement {
public:
    Statement(QSqlDatabase& db, std::string sql, const HistoryLocation& location)
        : query_(db), sql_(std::move(sql)), location_(location)
    {
        // PostgreSQL's driver would fetch a forward-only query one row per
        // round trip: the whole answer at once is several times faster.
        query_.setForwardOnly(location.engine == Engine::sqlite);
        // Numbers as numbers: the drivers would otherwise hand over text.
        query_.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    }
    Statement& bind(const QVariant& value)
    {
        values_.push_back(value);
        return *this;
    }
    Statement& bind(const std::string& value) { return bind(QVariant(text(value))); }
    // Runs with the values bound since the last run; a statement with values
    // is prepared once and may run again with new ones.
    Statement& run()
    {
        // A statement with no values and never prepared is executed as plain text. Anything else
        // is prepared on the first run and reused afterwards with fresh bindings.
        bool ran = false;
        if (values_.isEmpty() && !prepared_) {
            ran = query_.exec(text(sql_));
        } else if (prepared_ || (prepared_ = query_.prepare(text(sql_)))) {
            for (qsizetype i = 0; i < values_.size(); ++i)
                query_.bindValue(static_cast<int>(i), values_[i]);
            // The bindings are cleared before exec, so the next run must bind all its values
            // again, in placeholder order.
            values_.clear();
            ran = query_.exec();
        }
        if (!ran)
            throw HistoryError("the history " + shown_location(location_) + " refused a statement: " +
                               query_.lastError().text().toStdString());
        return *this;
    }
    bool next() { return query_.next(); }
    QVariant value(int column) const { return query_.value(column); }

private:
    QSqlQuery query_;
    std::string sql_;
    QVariantList values_;
    bool prepared_ = false;
    // This is a reference, so a Statement must not outlive the location it was built with.
    const HistoryLocation& location_;
};

// "WHERE s.app = ? AND s.device = ?" for the filter's parts, and their values in order.
std::pair<std::string, std::vector<std::string>> where_clause(const HistoryFilter& filter)
{
    std::string sql;
    std::vector<std::string> values;
    // Parts left unset add neither a condition nor a value, which keeps the placeholders and
    // values in the same order.
    const auto add = [&](const char* condition, const std::optional<std::string>& value) {
        if (!value)
            return;
        sql += sql.empty() ? " WHERE " : " AND ";
        sql += condition;
        values.push_back(*value);
    };
    add("s.app = ?", filter.app);
    add("s.device = ?", filter.device);
    return {sql, values};
}

// This column order is what entry_of reads by position. The two must change together.
constexpr const char* session_columns =
    "s.id, s.app, s.build, s.device, s.serial, s.start_time, s.duration, s.samples, s.log_path, s.report_path,"
    " s.screens_path";

template <typename Row>
HistoryEntry entry_of(const Row& query)
{
    HistoryEntry entry;
    entry.id = query.value(0).toLongLong();
    entry.app = utf8(query.value(1));
    entry.build = utf8(query.value(2));
    entry.device = utf8(query.value(3));
    entry.serial = utf8(query.value(4));
    entry.start = query.value(5).toDouble();
    entry.duration = query.value(6).toDouble();
    entry.samples = query.value(7).toLongLong();
    entry.log_path = utf8(query.value(8));
    entry.report_path = utf8(query.value(9));
    entry.screens_path = utf8(query.value(10));
    return entry;
}

}  // namespace

// Static helpers that share the connection's work: opening it, running transactions, migrating and
// loading details.
struct HistoryStore::Connection {
    // Runs `work` in one transaction that takes the history's write lock at
    // once, so two writers queue instead of one failing halfway.
    static void in_transaction(QSqlDatabase& db, const HistoryLocation& location, const std::function<void()>& work)
    {
        const auto fail = [&](const std::string& what) {
            throw HistoryError("the history " + shown_location(location) + " could not " + what + ": " +
                               db.lastError().text().toStdString());
        };
        // SQLite's BEGIN IMMEDIATE takes the write lock when the transaction starts rather than at
        // its first write.
        if (location.engine == Engine::sqlite) {
            QSqlQuery begin(db);
            if (!begin.exec("BEGIN IMMEDIATE"))
                throw HistoryError("the history " + shown_location(location) + " could not start a transaction: " +
                                   begin.lastError().text().toStdString());
        } else if (!db.transaction()) {
            fail("start a transaction");
        }
        // Any exception from `work`, including a HistoryError from a statement, rolls back before
        // it propagates.
        try {
            work();
        } catch (...) {
            QSqlQuery rollback(db);
            rollback.exec("ROLLBACK");
            throw;
        }
        QSqlQuery commit(db);
        // If COMMIT fails, the reason is read before the ROLLBACK query runs, so the message keeps
        // the commit's own error.
        if (!commit.exec("COMMIT")) {
            const std::string reason = commit.lastError().text().toStdString();
            QSqlQuery rollback(db);
            rollback.exec("ROLLBACK");
            throw HistoryError("the history " + shown_location(location) + " could not keep the change: " + reason);
        }
    }

    // Adds a Qt connection named `name`. Callers must call removeDatabase with that name when they
    // are done, as the constructor's catch and the destructor do.
    static QSqlDatabase open(const HistoryLocation& location, const std::string& name)
    {
        const QString driver = location.engine == Engine::sqlite ? "QSQLITE" : "QPSQL";
        if (!QSqlDatabase::isDriverAvailable(driver))
            throw HistoryError(std::string("this build cannot reach a ") +
                               (location.engine == Engine::sqlite ? "SQLite" : "PostgreSQL") +
                               " history: Qt's " + driver.toStdString() + " driver is not installed");
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, text(name));
        if (location.engine == Engine::sqlite) {
            const std::filesystem::path file = std::filesystem::u8path(location.path);
            // The non-throwing form is used, so a folder that already exists raises no exception
            // here.
            std::error_code error;
            if (file.has_parent_path())
                std::filesystem::create_directories(file.parent_path(), error);
            db.setDatabaseName(text(location.path));
            // A second writer waits for the first instead of failing at once.
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=30000");
        } else {
            if (!location.host.empty())
                db.setHostName(text(location.host));
            if (location.port)
                db.setPort(*location.port);
            if (!location.user.empty())
                db.setUserName(text(location.user));
            db.setDatabaseName(text(location.database));
            // A server that does not answer is an error within seconds, not a hang.
            std::string options = "connect_timeout=10";
            for (const auto& [key, value] : location.options)
                options += ";" + key + "=" + value;
            db.setConnectOptions(text(options));
        }
        if (!db.open())
            throw HistoryError("cannot open the history " + shown_location(location) + ": " +
                               db.lastError().text().trimmed().toStdString());
        if (location.engine == Engine::sqlite) {
            QSqlQuery pragma(db);
            // Readers never wait for a writer, and a killed writer leaves the file whole.
            pragma.exec("PRAGMA journal_mode=WAL");
            pragma.exec("PRAGMA foreign_keys=ON");
        }
        return db;
    }

    // A history without the schema table has that table created here and counts as version 0.
    static int version_in(QSqlDatabase& db, const HistoryLocation& location)
    {
        if (!db.tables().contains("zarvo_history_schema")) {
            Statement(db, "CREATE TABLE zarvo_history_schema (version INTEGER NOT NULL)", location).run();
            return 0;
        }
        Statement query(db, "SELECT version FROM zarvo_history_schema", location);
        query.run();
        return query.next() ? query.value(0).toInt() : 0;
    }

    // The lock, the read of the version and every migration step run in one transaction. Two
    // processes therefore cannot both migrate the same history, and a failed step leaves the old
    // schema unchanged.
    static void migrate(QSqlDatabase& db, const HistoryLocation& location, int target)
    {
        in_transaction(db, location, [&] {
            // A transaction-scoped advisory lock makes a second PostgreSQL client wait here until
            // the first one commits.
            if (location.engine == Engine::postgresql)
                Statement(db, "SELECT pg_advisory_xact_lock(7452011)", location).run();
            const int version = version_in(db, location);
            // A history newer than this build knows is refused rather than written with an older
            // schema.
            if (version > history_schema_version)
                throw HistoryError("the history " + shown_location(location) + " was written by a newer zarvo-perf (schema " +
                                   std::to_string(version) + "; this one knows " +
                                   std::to_string(history_schema_version) + ")");
            for (int step = version + 1; step <= target; ++step)
                for (const std::string& sql : migration_step(location.engine, step))
                    Statement(db, sql, location).run();
            // Version 0 has no row yet, so one is inserted. Later versions update the single
            // existing row.
            if (version == 0)
                Statement(db, "INSERT INTO zarvo_history_schema (version) VALUES (?)", location).bind(target).run();
            else if (version < target)
                Statement(db, "UPDATE zarvo_history_schema SET version = ?", location).bind(target).run();
        });
    }

    // Fills in the values, incidents and stretches of `entries` (by id) from
    // the rows that `from_where` (a FROM … WHERE over sessions s) takes.
    static void load_details(QSqlDatabase& db, const HistoryLocation& location, std::map<std::int64_t, HistoryEntry*>& by_id,
                             const std::string& from_where, const std::vector<std::string>& values)
    {
        // Every detail query ends with the same FROM … WHERE joined on sessions s, and so binds
        // the same values in the same order.
        const auto rows = [&](const std::string& sql) {
            auto statement = std::make_unique<Statement>(db, sql + from_where, location);
            for (const std::string& value : values)
                statement->bind(value);
            statement->run();
            return statement;
        };
        // Rows whose session is not in by_id yield null and are skipped.
        const auto owner = [&](const Statement& row) {
            const auto found = by_id.find(row.value(0).toLongLong());
            return found == by_id.end() ? nullptr : found->second;
        };
        auto summary = rows("SELECT v.session_id, v.key, v.value FROM session_values v JOIN sessions s ON s.id = v.session_id");
        while (summary->next())
            if (HistoryEntry* entry = owner(*summary))
                entry->summary[utf8(summary->value(1))] = summary->value(2).toDouble();
        auto incidents =
            rows("SELECT v.session_id, v.kind, v.cause, v.count FROM incident_counts v JOIN sessions s ON s.id = v.session_id");
        while (incidents->next())
            if (HistoryEntry* entry = owner(*incidents))
                entry->incidents.push_back(
                    {utf8(incidents->value(1)), utf8(incidents->value(2)), incidents->value(3).toLongLong()});
        auto stretches = rows(
            "SELECT v.session_id, v.stretch, v.key, v.value FROM stretch_values v JOIN sessions s ON s.id = v.session_id");
        while (stretches->next())
            if (HistoryEntry* entry = owner(*stretches))
                entry->stretches[utf8(stretches->value(1))][utf8(stretches->value(2))] = stretches->value(3).toDouble();
        // Incident counts are sorted by kind and then cause, so the order does not depend on the
        // order the server returned rows.
        for (auto& [id, entry] : by_id)
            std::sort(entry->incidents.begin(), entry->incidents.end(), [](const IncidentCount& a, const IncidentCount& b) {
                return std::tie(a.kind, a.cause) < std::tie(b.kind, b.cause);
            });
    }
};

// The connection handle made in the try block is destroyed during unwinding, before removeDatabase
// runs in the catch.
HistoryStore::HistoryStore(const HistoryLocation& location) : location_(location), connection_name_(connection_name())
{
    try {
        QSqlDatabase db = Connection::open(location_, connection_name_);
        Connection::migrate(db, location_, history_schema_version);
    } catch (...) {
        QSqlDatabase::removeDatabase(text(connection_name_));
        throw;
    }
}

// The inner block destroys the database handle before removeDatabase, because Qt expects no handle
// to the connection to remain when it is removed.
HistoryStore::~HistoryStore()
{
    {
        QSqlDatabase db = QSqlDatabase::database(text(connection_name_), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(text(connection_name_));
}

// Migrates a history to `version` through a short-lived connection of its own, then closes it and
// removes it.
void HistoryStore::create_at_version(const HistoryLocation& location, int version)
{
    const std::string name = connection_name();
    {
        QSqlDatabase db = Connection::open(location, name);
        Connection::migrate(db, location, version);
        db.close();
    }
    QSqlDatabase::removeDatabase(text(name));
}

std::vector<std::string> HistoryStore::apps()
{
    QSqlDatabase db = QSqlDatabase::database(text(connection_name_), false);
    Statement query(db, "SELECT DISTINCT app FROM sessions ORDER BY app", location_);
    query.run();
    std::vector<std::string> apps;
    while (query.next())
        apps.push_back(utf8(query.value(0)));
    // The server's collation may differ from byte order.
    std::sort(apps.begin(), apps.end());
    return apps;
}

std::vector<std::string> HistoryStore::devices(const std::string& app)
{
    QSqlDatabase db = QSqlDatabase::database(text(connection_name_), false);
    Statement query(db, "SELECT DISTINCT device FROM sessions WHERE app = ? ORDER BY device", location_);
    query.bind(app).run();
    std::vector<std::string> devices;
    while (query.next())
        devices.push_back(utf8(query.value(0)));
    // The same byte-order sort as apps.
    std::sort(devices.begin(), devices.end());
    return devices;
}

int HistoryStore::schema_version()
{
    QSqlDatabase db = QSqlDatabase::database(text(connection_name_), false);
    Statement query(db, "SELECT version FROM zarvo_history_schema", location_);
    query.run();
    return query.next() ? query.value(0).toInt() : 0;
}

// Passes a span of one entry to the batch form, and front() is that entry's id.
std::int64_t HistoryStore::add(const HistoryEntry& entry, const std::function<void()>& before_commit)
{
    return add(std::span<const HistoryEntry>(&entry, 1), before_commit).front();
}

std::vector<std::int64_t> HistoryStore::add(std::span<const HistoryEntry> entries, const std::function<void()>& before_commit)
{
    return write(entries, false, before_commit);
}

std::vector<std::int64_t> HistoryStore::replace(std::span<const HistoryEntry> entries)
{
    return write(entries, true, {});
}

// The ids come back in the order of `entries`. before_commit runs inside the transaction, so if it
// throws, every insert and delete of this call is rolled back.
std::vector<std::int64_t> HistoryStore::write(std::span<const HistoryEntry> entries, bool replacing,
                                              const std::function<void()>& before_commit)
{
    QSqlDatabase db = QSqlDatabase::database(text(connection_name_), false);
    std::vector<std::int64_t> ids;
    Connection::in_transaction(db, location_, [&] {
        // Replacement matches existing sessions by app and start time. All matches across all
        // entries are collected before any deletion.
        if (replacing) {
            // The same session added before (its app and start) goes first.
            Statement same(db, "SELECT id FROM sessions WHERE app = ? AND start_time = ?", location_);
            std::vector<QVariant> gone;
            for (const HistoryEntry& entry : entries) {
                same.bind(entry.app).bind(entry.start).run();
                while (same.next())
                    gone.push_back(same.value(0));
            }
            // The child tables are cleared before sessions because their rows reference sessions
            // (id).
            for (const char* table : {"session_values", "incident_counts", "stretch_values"}) {
                Statement remove(db, std::string("DELETE FROM ") + table + " WHERE session_id = ?", location_);
                for (const QVariant& id : gone)
                    remove.bind(id).run();
            }
            Statement remove(db, "DELETE FROM sessions WHERE id = ?", location_);
            for (const QVariant& id : gone)
                remove.bind(id).run();
        }
        // Each statement is prepared once and rerun for every row. RETURNING id hands back the
        // generated id as a result row.
        Statement session_row(db,
                              "INSERT INTO sessions (app, build, device, serial, start_time, duration, samples,"
                              " log_path, report_path, screens_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                              location_);
        Statement value_row(db, "INSERT INTO session_values (session_id, key, value) VALUES (?, ?, ?)", location_);
        Statement count_row(db, "INSERT INTO incident_counts (session_id, kind, cause, count) VALUES (?, ?, ?, ?)",
                            location_);
        Statement stretch_row(db, "INSERT INTO stretch_values (session_id, stretch, key, value) VALUES (?, ?, ?, ?)",
                              location_);
        for (const HistoryEntry& entry : entries) {
            session_row.bind(entry.app)
                .bind(entry.build)
                .bind(entry.device)
                .bind(entry.serial)
                .bind(entry.start)
                .bind(entry.duration)
                .bind(QVariant::fromValue<qlonglong>(entry.samples))
                .bind(entry.log_path)
                .bind(entry.report_path)
                .bind(entry.screens_path)
                .run();
            // The inserted session's id is read from the RETURNING row, and its child rows are
            // linked to that id.
            if (!session_row.next())
                throw HistoryError("the history " + shown_location(location_) + " gave no id for the new session");
            const std::int64_t id = session_row.value(0).toLongLong();
            ids.push_back(id);
            const QVariant session = QVariant::fromValue<qlonglong>(id);
            for (const auto& [key, value] : entry.summary)
                value_row.bind(session).bind(key).bind(value).run();
            for (const IncidentCount& count : entry.incidents)
                count_row.bind(session).bind(count.kind).bind(count.cause).bind(QVariant::fromValue<qlonglong>(count.count)).run();
            for (const auto& [stretch, values] : entry.stretches)
                for (const auto& [key, value] : values)
                    stretch_row.bind(session).bind(stretch).bind(key).bind(value).run();
        }
        if (before_commit)
            before_commit();
    });
    return ids;
}

std::vector<HistoryEntry> HistoryStore::list(const HistoryFilter& filter)
{
    QSqlDatabase db = QSqlDatabase::database(text(connection_name_), false);
    const auto [where, values] = where_clause(filter);
    Statement statement(db, std::string("SELECT ") + session_columns + " FROM sessions s" + where +
                                " ORDER BY s.start_time, s.id", location_);
    for (const std::string& value : values)
        statement.bind(value);
    statement.run();
    std::vector<HistoryEntry> entries;
    while (statement.next())
        entries.push_back(entry_of(statement));
    // Pointers into `entries` stay valid because the vector does not grow after this point.
    std::map<std::int64_t, HistoryEntry*> by_id;
    for (HistoryEntry& entry : entries)
        by_id[entry.id] = &entry;
    // Passing the same WHERE and values limits the detail queries to the listed sessions.
    Connection::load_details(db, location_, by_id, where, values);
    return entries;
}

std::optional<HistoryEntry> HistoryStore::show(std::int64_t id)
{
    QSqlDatabase db = QSqlDatabase::database(text(connection_name_), false);
    Statement query(db, std::string("SELECT ") + session_columns + " FROM sessions s WHERE s.id = ?", location_);
    query.bind(QVariant::fromValue<qlonglong>(id)).run();
    if (!query.next())
        return std::nullopt;
    HistoryEntry entry = entry_of(query);
    std::map<std::int64_t, HistoryEntry*> by_id{{id, &entry}};
    Connection::load_details(db, location_, by_id, " WHERE s.id = ?", {std::to_string(id)});
    return entry;
}

std::vector<HistoryEntry> HistoryStore::newest(const HistoryFilter& filter, int count, std::optional<double> before)
{
    QSqlDatabase db = QSqlDatabase::database(text(connection_name_), false);
    auto [where, values] = where_clause(filter);
    // The start time is compared strictly, so a session starting exactly at `before` is left out.
    if (before)
        where += where.empty() ? " WHERE s.start_time < ?" : " AND s.start_time < ?";
    Statement statement(db, std::string("SELECT ") + session_columns + " FROM sessions s" + where +
                                " ORDER BY s.start_time DESC, s.id DESC LIMIT ?", location_);
    for (const std::string& value : values)
        statement.bind(value);
    if (before)
        statement.bind(*before);
    // The bindings follow the placeholders: the filter values, then `before` if given, then the
    // LIMIT count.
    statement.bind(count).run();
    std::vector<HistoryEntry> entries;
    while (statement.next())
        entries.push_back(entry_of(statement));
    // Rows come back newest first, and reversing them gives the newest `count` sessions oldest
    // first. Example: count 3 over start times 1 to 5 fetches 5, 4, 3 and returns 3, 4, 5.
    std::reverse(entries.begin(), entries.end());
    // Details are loaded with one set of three queries per entry, selected by id.
    for (HistoryEntry& entry : entries) {
        std::map<std::int64_t, HistoryEntry*> one{{entry.id, &entry}};
        Connection::load_details(db, location_, one, " WHERE s.id = ?", {std::to_string(entry.id)});
    }
    return entries;
}

std::vector<TrendPoint> HistoryStore::trend(const std::string& key, const HistoryFilter& filter, const std::string& stretch)
{
    // Two index scans and a merge here: the sessions in time order, then the
    // key's values by session. A join would seek once per session, several
    // times slower over a team's hundred thousand.
    QSqlDatabase db = QSqlDatabase::database(text(connection_name_), false);
    const auto [where, values] = where_clause(filter);
    Statement sessions(db, "SELECT s.id, s.build, s.device, s.start_time FROM sessions s" + where +
                               " ORDER BY s.start_time, s.id", location_);
    for (const std::string& value : values)
        sessions.bind(value);
    sessions.run();
    std::vector<TrendPoint> points;
    // The smallest and largest session ids bound the value query with BETWEEN. Values of sessions
    // outside the filter may fall inside those bounds, but they are never looked up.
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    while (sessions.next()) {
        points.push_back({sessions.value(0).toLongLong(), utf8(sessions.value(1)), utf8(sessions.value(2)),
                          sessions.value(3).toDouble(), std::nullopt});
        lowest = std::min(lowest, points.back().id);
        highest = std::max(highest, points.back().id);
    }
    if (points.empty())
        return points;
    // With no stretch name, values come from the session summary. Otherwise they come from that
    // stretch's values.
    Statement found(db,
                    stretch.empty()
                        ? "SELECT session_id, value FROM session_values WHERE key = ? AND session_id BETWEEN ? AND ?"
                        : "SELECT session_id, value FROM stretch_values WHERE key = ? AND stretch = ?"
                          " AND session_id BETWEEN ? AND ?",
                    location_);
    found.bind(key);
    if (!stretch.empty())
        found.bind(stretch);
    found.bind(QVariant::fromValue<qlonglong>(lowest)).bind(QVariant::fromValue<qlonglong>(highest)).run();
    std::unordered_map<std::int64_t, double> by_session;
    by_session.reserve(points.size());
    // emplace keeps the first value read for a session if it appears twice.
    while (found.next())
        by_session.emplace(found.value(0).toLongLong(), found.value(1).toDouble());
    // Sessions with no value for the key keep an empty value, so every session of the filter stays
    // a point in time order.
    for (TrendPoint& point : points)
        if (const auto value = by_session.find(point.id); value != by_session.end())
            point.value = value->second;
    return points;
}

}  // namespace zarvo
