#include "server/postgres_store.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace server {

namespace {

// Set up under an advisory lock, so servers starting together on a fresh
// database do not trip over each other's CREATE statements. vb_record is one
// exchange in one transaction and one round trip: an entry that is already
// stored as it is only reads, so repeated exchanges never wait on a commit.
const char* kSchema = R"(
BEGIN;
SELECT pg_advisory_xact_lock(1515);
CREATE TABLE IF NOT EXISTS players (
  id bigint PRIMARY KEY,
  name text NOT NULL,
  best bigint NOT NULL,
  achieved bigint NOT NULL);
CREATE INDEX IF NOT EXISTS players_board ON players (best DESC, achieved ASC);
CREATE SEQUENCE IF NOT EXISTS players_achieved;
CREATE OR REPLACE FUNCTION vb_record(p_id bigint, p_name text, p_best bigint)
RETURNS TABLE (r_name text, r_best bigint) LANGUAGE plpgsql AS $$
BEGIN
  PERFORM 1 FROM players p WHERE p.id = p_id AND p.name = p_name AND p.best >= p_best;
  IF NOT FOUND THEN
    INSERT INTO players AS p (id, name, best, achieved)
    VALUES (p_id, p_name, p_best, nextval('players_achieved'))
    ON CONFLICT (id) DO UPDATE SET name = excluded.name,
      best = greatest(p.best, excluded.best),
      achieved = CASE WHEN excluded.best > p.best THEN excluded.achieved ELSE p.achieved END;
  END IF;
  RETURN QUERY SELECT p.name, p.best FROM players p ORDER BY p.best DESC, p.achieved ASC LIMIT 10;
END $$;
COMMIT;
)";

// Every statement a connection prepares once it is made
struct Statement {
    const char* name;
    const char* sql;
};
const Statement kStatements[] = {
    {"record", "SELECT r_name, r_best FROM vb_record($1, $2, $3)"},
    {"top", "SELECT p.name, p.best, r.best IS NOT NULL FROM players p LEFT JOIN runs r ON r.id = p.id AND r.best = p.best"
            " ORDER BY p.best DESC, p.achieved ASC LIMIT 10"},
    {"record_verified", "SELECT vb_record_verified($1, $2, $3, $4, $5, $6)"},
    {"run_at", "SELECT r.run FROM players p LEFT JOIN runs r ON r.id = p.id AND r.best = p.best"
               " ORDER BY p.best DESC, p.achieved ASC LIMIT 1 OFFSET $1"},
    {"list", "SELECT id, name, best FROM players ORDER BY best DESC, achieved ASC LIMIT $1"},
    {"remove", "DELETE FROM players WHERE id = $1"},
    {"rename", "UPDATE players SET name = $2 WHERE id = $1"},
};

// A lost database is tried again at most this often per connection, so an
// outage answers errors at once instead of stalling every request
constexpr auto kRetryPause = std::chrono::milliseconds(500);

PGconn* Connect(const std::string& location)
{
    // Earlier entries are defaults that the connection string may override.
    // The time-outs and keep-alives bound how long a database host that
    // vanished without a word can hold a server thread.
    const char* keys[] = {"connect_timeout", "tcp_user_timeout", "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "client_encoding", "application_name", "options", "dbname", nullptr};
    const char* values[] = {"3", "10000", "10", "5", "2", "UTF8", "varnick-score-server", "-c statement_timeout=5000 -c client_min_messages=warning",
                            location.c_str(), nullptr};
    return PQconnectdbParams(keys, values, 1);
}

std::string ErrorOf(PGconn* conn)
{
    std::string text = conn ? PQerrorMessage(conn) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // libpq's messages run over indented lines; the log wants one
    std::string line;
    for (char c : text) {
        bool space = c == '\n' || c == '\t' || c == ' ';
        if (!space) line.push_back(c);
        else if (!line.empty() && line.back() != ' ') line.push_back(' ');
    }
    return line;
}

} // namespace

PostgresStore::~PostgresStore() { Close(); }

bool PostgresStore::Open(const std::string& location, int connections, int verified, std::string& error)
{
    location_ = location;
    PGconn* first = Connect(location);
    if (PQstatus(first) != CONNECTION_OK) {
        error = "cannot reach the PostgreSQL database: " + ErrorOf(first);
        PQfinish(first);
        return false;
    }
    bool newBoard = !HadBoard(first);
    PGresult* r = PQexec(first, kSchema);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    ok = ok && SetUpVerified(first, newBoard, verified);
    if (!ok) {
        error = "cannot set up the PostgreSQL database: " + ErrorOf(first);
        PQfinish(first);
        return false;
    }
    connections_.resize(std::size_t(connections < 1 ? 1 : connections));
    connections_[0].conn = first;
    for (Connection& c : connections_) idle_.push_back(&c);
    return true;
}

void PostgresStore::Close()
{
    std::lock_guard<std::mutex> hold(lock_);
    for (Connection& c : connections_) {
        if (c.conn) PQfinish(c.conn);
        c.conn = nullptr;
    }
    connections_.clear();
    idle_.clear();
}

PostgresStore::Connection* PostgresStore::Acquire()
{
    std::unique_lock<std::mutex> hold(lock_);
    freed_.wait(hold, [this] { return !idle_.empty() || connections_.empty(); });
    if (idle_.empty()) return nullptr;
    Connection* c = idle_.back();
    idle_.pop_back();
    return c;
}

void PostgresStore::Release(Connection* c)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        idle_.push_back(c);
    }
    freed_.notify_one();
}

bool PostgresStore::MakeReady(Connection& c)
{
    if (c.ready && PQstatus(c.conn) == CONNECTION_OK) return true;
    c.ready = false;
    if (!c.conn || PQstatus(c.conn) != CONNECTION_OK) {
        auto now = std::chrono::steady_clock::now();
        if (c.conn && now - c.lastTry < kRetryPause) return false;
        c.lastTry = now;
        if (c.conn) PQfinish(c.conn);
        c.conn = Connect(location_);
        if (PQstatus(c.conn) != CONNECTION_OK) return false;
    }
    c.ready = true;
    for (const Statement& s : kStatements) {
        PGresult* r = PQprepare(c.conn, s.name, s.sql, 0, nullptr);
        c.ready = c.ready && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    if (!c.ready) {
        // Start the next try from a fresh connection, with no half of the statements left over
        PQfinish(c.conn);
        c.conn = nullptr;
    }
    return c.ready;
}

bool PostgresStore::Query(Connection& c, const char* statement, const std::vector<std::string>& values,
                          const Reader& read, std::string& error)
{
    std::vector<const char*> texts;
    for (const std::string& v : values) texts.push_back(v.c_str());
    // A connection the database dropped (a restart, a failover) is made
    // again once at once: every statement here is safe to repeat (a best
    // that is already stored changes nothing)
    for (int attempt = 0; attempt < 2; attempt++) {
        if (!MakeReady(c)) {
            error = c.conn ? ErrorOf(c.conn) : "no connection to the database (trying again every 0.5 s)";
            return false;
        }
        PGresult* r = PQexecPrepared(c.conn, statement, int(texts.size()), texts.data(), nullptr, nullptr, 0);
        ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            read(r);
            PQclear(r);
            return true;
        }
        PQclear(r);
        error = ErrorOf(c.conn);
        if (PQstatus(c.conn) == CONNECTION_OK) return false;
        c.ready = false;
        c.lastTry = {};
    }
    return false;
}

bool PostgresStore::Run(const char* statement, const std::vector<std::string>& values, const Reader& read,
                        std::string& error)
{
    Connection* c = Acquire();
    if (!c) {
        error = "the store is closed";
        return false;
    }
    bool ok = Query(*c, statement, values, read, error);
    Release(c);
    return ok;
}

namespace {

std::u16string NameAt(PGresult* r, int row, int column)
{
    return NameFromUtf8(reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, column)));
}

std::int64_t NumberAt(PGresult* r, int row, int column) { return std::strtoll(PQgetvalue(r, row, column), nullptr, 10); }

} // namespace

bool PostgresStore::BoardQuery(const char* statement, const std::vector<std::string>& values, BoardPtr& board,
                               std::string& error)
{
    auto rows = std::make_shared<Board>();
    auto read = [&](PGresult* r) {
        bool marked = PQnfields(r) > 2;
        for (int i = 0; i < PQntuples(r); i++)
            rows->push_back({NameAt(r, i, 0), NumberAt(r, i, 1), marked && PQgetvalue(r, i, 2)[0] == 't'});
    };
    if (!Run(statement, values, read, error)) return false;
    board = std::move(rows);
    return true;
}

Change PostgresStore::ChangeQuery(const char* statement, const std::vector<std::string>& values, std::string& error)
{
    long changed = 0;
    if (!Run(statement, values, [&](PGresult* r) { changed = std::atol(PQcmdTuples(r)); }, error))
        return Change::Failed;
    return changed > 0 ? Change::Done : Change::NoSuchPlayer;
}

// Every request reads the board afresh, so moderation shows at once
bool PostgresStore::Record(const PlayerEntry& entry, BoardPtr& board, std::string& error)
{
    return BoardQuery("record", {std::to_string(entry.playerId), NameToUtf8(entry.name), std::to_string(entry.best)},
                      board, error);
}

bool PostgresStore::Top(BoardPtr& board, std::string& error) { return BoardQuery("top", {}, board, error); }

bool PostgresStore::List(int count, std::vector<PlayerRow>& rows, std::string& error)
{
    return Run("list", {std::to_string(count)}, [&](PGresult* r) {
        for (int i = 0; i < PQntuples(r); i++) rows.push_back({NumberAt(r, i, 0), NameAt(r, i, 1), NumberAt(r, i, 2)});
    }, error);
}

Change PostgresStore::Remove(std::int64_t playerId, std::string& error)
{
    return ChangeQuery("remove", {std::to_string(playerId)}, error);
}

Change PostgresStore::Rename(std::int64_t playerId, const std::u16string& name, std::string& error)
{
    return ChangeQuery("rename", {std::to_string(playerId), NameToUtf8(name)}, error);
}

} // namespace server
