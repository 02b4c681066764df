// The board in PostgreSQL: several server processes, on one machine or
// many, share one database.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "server/score_store.h"

typedef struct pg_conn PGconn;
struct pg_result;

namespace server {

class PostgresStore final : public ScoreStore {
public:
    ~PostgresStore() override;
    // Connects once and sets up the schema; false with a reason when the
    // database cannot be reached or refuses
    bool Open(const std::string& location, int connections, int verified, std::string& error);
    void Close();

    bool Record(const PlayerEntry& entry, BoardPtr& board, std::string& error) override;
    bool Top(BoardPtr& board, std::string& error) override;
    bool List(int count, std::vector<PlayerRow>& rows, std::string& error) override;
    Change Remove(std::int64_t playerId, std::string& error) override;
    Change Rename(std::int64_t playerId, const std::u16string& name, std::string& error) override;
    Verified RecordVerified(const VerifiedEntry& verified, BoardPtr& board, std::string& error) override;
    bool RunAt(int rank, std::string& run, std::string& error) override;

private:
    struct Connection {
        PGconn* conn = nullptr;
        bool ready = false;   // connected, with the statements prepared
        std::chrono::steady_clock::time_point lastTry{};
    };
    Connection* Acquire();
    void Release(Connection* c);
    bool MakeReady(Connection& c);
    // One prepared statement with its text values; `read` takes the answer
    // when it came, before it is freed
    using Reader = std::function<void(pg_result*)>;
    bool Run(const char* statement, const std::vector<std::string>& values, const Reader& read, std::string& error);
    bool Query(Connection& c, const char* statement, const std::vector<std::string>& values, const Reader& read,
               std::string& error);
    bool BoardQuery(const char* statement, const std::vector<std::string>& values, BoardPtr& board, std::string& error);
    Change ChangeQuery(const char* statement, const std::vector<std::string>& values, std::string& error);
    // postgres_verified.cpp: the owners' keys, the verified runs, the board's kind
    static bool HadBoard(PGconn* conn);
    bool SetUpVerified(PGconn* conn, bool newBoard, int wanted);

    std::string location_;
    std::mutex lock_;
    std::condition_variable freed_;
    std::vector<Connection> connections_;
    std::vector<Connection*> idle_;
};

} // namespace server
