// Talking to a score server under test as the game does, and reading what
// its database kept.
#pragma once
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "engine/runtime/ustring.h"
#include "scores/exchange.h"
#include "scores/http.h"
#include "tests/server/postgres_process.h"
#include "tests/server/server_process.h"

namespace testsupport {

inline std::u16string U(const std::string& s) { return engine::ToText(s); }

struct Reply {
    int status = 0;
    std::u16string text;
};

// One request exactly as the game sends it, with any path
inline Reply Ask(int port, const std::u16string& path)
{
    scores::Thttp http;
    Reply reply;
    if (http.Open(u"127.0.0.1", 0, port)) reply.text = http.Get(path);
    http.Close();
    std::string line = engine::ToBytes(reply.text.substr(0, reply.text.find(u'\n')));
    if (line.size() > 9) reply.status = std::atoi(line.c_str() + 9);   // "HTTP/1.x NNN"
    return reply;
}

inline Reply Exchange(int port, const std::string& playerText) { return Ask(port, scores::ExchangePath(U(playerText))); }

// "P<id>|<id>|<best>|": a player whose name follows from the number
inline Reply ExchangeBest(int port, int id, int best)
{
    return Exchange(port, "P" + std::to_string(id) + "|" + std::to_string(id) + "|" + std::to_string(best) + "|");
}

inline std::string Board(const Reply& reply) { return engine::ToBytes(scores::ListFromReply(reply.text)); }

// The best stored for each player number, read straight from the database
inline std::map<int, int> StoredBests(const std::string& db)
{
    std::map<int, int> bests;
    if (db.rfind("postgresql://", 0) == 0) {
        for (auto& row : PgRows(db, "SELECT id, best FROM players"))
            bests[std::atoi(row[0].c_str())] = std::atoi(row[1].c_str());
        return bests;
    }
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(handle, "SELECT id, best FROM players", -1, &s, nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) bests[sqlite3_column_int(s, 0)] = sqlite3_column_int(s, 1);
        sqlite3_finalize(s);
    }
    sqlite3_close(handle);
    return bests;
}

// One PostgreSQL server for the whole run, each test with a database of its own
inline PostgresProcess* thePostgres = nullptr;

class PostgresEnvironment : public testing::Environment {
public:
    void TearDown() override
    {
        delete thePostgres;
        thePostgres = nullptr;
    }
};
inline testing::Environment* const postgresEnvironment = testing::AddGlobalTestEnvironment(new PostgresEnvironment);

inline PostgresProcess& ThePostgres()
{
    if (!thePostgres) {
        thePostgres = new PostgresProcess;
        std::string error;
        if (std::string(VB_PG_BIN).empty())
            ADD_FAILURE() << "PostgreSQL's initdb was not found when building: apt-get install postgresql";
        else if (!thePostgres->Start(error))
            ADD_FAILURE() << error;
    }
    return *thePostgres;
}

// The store a server under test keeps its board in
enum class Store { Sqlite, Postgres };

inline std::string StoreName(const testing::TestParamInfo<Store>& info)
{
    return info.param == Store::Sqlite ? "Sqlite" : "Postgres";
}

// Points the server at a fresh database of the kind asked for
inline void UseFreshStore(ServerProcess& server, Store store)
{
    if (store == Store::Postgres) server.db = ThePostgres().NewDatabase();
}

} // namespace testsupport
