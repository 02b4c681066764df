// The PostgreSQL board's verified runs: which key owns a player number, the
// run of each number's verified best, and whether the board takes only
// verified bests. One upload is one call of vb_record_verified, one
// transaction, whichever server process takes it.
#include <libpq-fe.h>

#include <cstdlib>

#include "server/postgres_store.h"

namespace server {

namespace {

// vb_record_verified returns 1 when the key differs from the one first stored for the number, 2
// when the stamp is not above the last one accepted, and 0 when it stored the upload. The insert
// with stamp -1 lets the first key claim the number, and FOR UPDATE makes uploads for one number
// run one after another. The players row takes the run's best, and its achieved order changes only
// when that best changes.
const char* kVerifiedSchema = R"(
BEGIN;
SELECT pg_advisory_xact_lock(1516);
CREATE TABLE IF NOT EXISTS owners (id bigint PRIMARY KEY, public_key bytea NOT NULL, stamp bigint NOT NULL);
CREATE TABLE IF NOT EXISTS runs (id bigint PRIMARY KEY, best bigint NOT NULL, run bytea NOT NULL);
CREATE TABLE IF NOT EXISTS settings (key text PRIMARY KEY, value int NOT NULL);
CREATE OR REPLACE FUNCTION vb_record_verified(p_id bigint, p_name text, p_best bigint, p_key bytea,
                                              p_stamp bigint, p_run bytea)
RETURNS int LANGUAGE plpgsql AS $$
DECLARE
  o owners%ROWTYPE;
  run_best bigint;
  new_best bigint;
BEGIN
  INSERT INTO owners (id, public_key, stamp) VALUES (p_id, p_key, -1) ON CONFLICT (id) DO NOTHING;
  SELECT * INTO o FROM owners WHERE id = p_id FOR UPDATE;
  IF o.public_key <> p_key THEN RETURN 1; END IF;
  IF o.stamp >= p_stamp THEN RETURN 2; END IF;
  UPDATE owners SET stamp = p_stamp WHERE id = p_id;
  SELECT best INTO run_best FROM runs WHERE id = p_id;
  IF run_best IS NULL OR p_best >= run_best THEN
    INSERT INTO runs (id, best, run) VALUES (p_id, p_best, p_run)
    ON CONFLICT (id) DO UPDATE SET best = excluded.best, run = excluded.run;
    new_best := p_best;
  ELSE
    new_best := run_best;
  END IF;
  INSERT INTO players AS p (id, name, best, achieved) VALUES (p_id, p_name, new_best, nextval('players_achieved'))
  ON CONFLICT (id) DO UPDATE SET name = excluded.name, best = excluded.best,
    achieved = CASE WHEN excluded.best <> p.best THEN excluded.achieved ELSE p.achieved END;
  RETURN 0;
END $$;
COMMIT;
)";

// Frees the result before returning, so a PQexec call can be passed in directly; the status is
// read first.
bool Ok(PGresult* r)
{
    ExecStatusType status = PQresultStatus(r);
    PQclear(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Writes PostgreSQL's bytea hex input form, so bytes 0x1F 0xA0 become "\x1fa0".
std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "\\x";
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Folds 'A' to 'a' with | 0x20, so 'B' and 'b' both give 11.
int HexDigit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Undoes Hex on a bytea's text output: "\x1fa0" gives bytes 0x1F 0xA0. Text without the "\x"
// prefix gives an empty string, and a lone last digit is dropped.
std::string FromHex(const char* text)
{
    std::string out;
    if (text[0] != '\\' || text[1] != 'x') return out;
    for (const char* c = text + 2; c[0] && c[1]; c += 2) out.push_back(char(HexDigit(c[0]) * 16 + HexDigit(c[1])));
    return out;
}

} // namespace

// Open calls this before kSchema runs, so only a players table that was already there counts. A
// failed query counts as no board.
bool PostgresStore::HadBoard(PGconn* conn)
{
    PGresult* r = PQexec(conn, "SELECT to_regclass('players') IS NOT NULL");
    bool had = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    return had;
}

bool PostgresStore::SetUpVerified(PGconn* conn, bool newBoard, int wanted)
{
    if (!Ok(PQexec(conn, kVerifiedSchema))) return false;
    int stored = -1;
    PGresult* r = PQexec(conn, "SELECT value FROM settings WHERE key = 'verified'");
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) stored = std::atoi(PQgetvalue(r, 0, 0));
    PQclear(r);
    // A non-negative wanted value wins, then the stored setting. Otherwise a new board takes
    // verified bests only (1) and an older board takes all (0). For example, wanted -1 with no
    // stored row and an existing players table gives 0.
    int kind = wanted >= 0 ? wanted : stored >= 0 ? stored : newBoard ? 1 : 0;
    std::string set = "INSERT INTO settings (key, value) VALUES ('verified', " + std::to_string(kind) +
                      ") ON CONFLICT (key) DO UPDATE SET value = excluded.value";
    // The setting is written only when it changes, so a restart with the same setting writes
    // nothing.
    if (kind != stored && !Ok(PQexec(conn, set.c_str()))) return false;
    verifiedOnly_ = kind != 0;
    return true;
}

Verified PostgresStore::RecordVerified(const VerifiedEntry& v, BoardPtr& board, std::string& error)
{
    int answer = -1;
    bool ok = Run("record_verified",
                  {std::to_string(v.entry.playerId), NameToUtf8(v.entry.name), std::to_string(v.entry.best),
                   Hex(v.publicKey), std::to_string(v.stamp), Hex(v.run)},
                  [&](PGresult* r) {
                      if (PQntuples(r) == 1) answer = std::atoi(PQgetvalue(r, 0, 0));
                  },
                  error);
    // answer stays -1 when no row came back, which counts as a failure. After a 0, the board is
    // read again with its verified marks.
    if (!ok || answer < 0) return Verified::Failed;
    if (answer == 1) return Verified::NotOwner;
    if (answer == 2) return Verified::Stale;
    return BoardQuery("top", {}, board, error) ? Verified::Done : Verified::Failed;
}

bool PostgresStore::RunAt(int rank, std::string& run, std::string& error)
{
    run.clear();
    // A rank outside 1 to 10 succeeds with an empty run. Rank 3 reads OFFSET 2. A row with no run
    // for its best leaves run empty.
    if (rank < 1 || rank > 10) return true;
    return Run("run_at", {std::to_string(rank - 1)}, [&](PGresult* r) {
        if (PQntuples(r) == 1 && !PQgetisnull(r, 0, 0)) run = FromHex(PQgetvalue(r, 0, 0));
    }, error);
}

} // namespace server
