// A real PostgreSQL server for the tests: initdb into a temporary folder and
// pg_ctl, run as an unprivileged user (the server refuses root), listening on
// a free loopback port, stopped and removed at the end.
#pragma once
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/server/server_process.h"

namespace testsupport {

inline int FreeLoopbackPort()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&at), &size) == 0)
        port = ntohs(at.sin_port);
    close(s);
    return port;
}

// Rows of a query's answer, each a list of texts; empty on any failure
inline std::vector<std::vector<std::string>> PgRows(const std::string& url, const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    PGconn* conn = PQconnectdb(url.c_str());
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult* r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
            for (int i = 0; i < PQntuples(r); i++) {
                rows.emplace_back();
                for (int j = 0; j < PQnfields(r); j++) rows.back().push_back(PQgetvalue(r, i, j));
            }
        }
        PQclear(r);
    }
    PQfinish(conn);
    return rows;
}

inline bool PgExec(const std::string& url, const std::string& sql)
{
    PGconn* conn = PQconnectdb(url.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(conn, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    PQfinish(conn);
    return ok;
}

class PostgresProcess {
public:
    PostgresProcess()
    {
        char pattern[] = "/tmp/vb-postgres-XXXXXX";
        if (mkdtemp(pattern)) folder = pattern;
    }
    ~PostgresProcess()
    {
        Stop();
        if (folder.rfind("/tmp/vb-postgres-", 0) == 0) std::system(("rm -rf '" + folder + "'").c_str());
    }

    // initdb (once) and start; false with the log when either failed
    bool Start(std::string& error)
    {
        if (!initialised_) {
            if (port == 0) port = FreeLoopbackPort();
            if (geteuid() == 0) {
                const passwd* nobody = getpwnam("nobody");
                if (!nobody || chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                    error = "cannot hand " + folder + " to the user nobody";
                    return false;
                }
            }
            if (!Run(std::string(VB_PG_BIN) + "/initdb -D '" + folder + "/data' -U vb --auth=trust -E UTF8 --locale=C"
                     " > '" + folder + "/initdb.log' 2>&1")) {
                error = "initdb failed: " + ReadWholeFile(folder + "/initdb.log");
                return false;
            }
            initialised_ = true;
        }
        // fsync off: the tests kill the score server, never the database
        std::string options = "-p " + std::to_string(port) + " -k '" + folder +
                              "' -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=60";
        if (!Run(std::string(VB_PG_BIN) + "/pg_ctl -D '" + folder + "/data' -l '" + folder + "/server.log' -w -t 30 -o \"" +
                 options + "\" start > /dev/null 2>&1")) {
            error = "pg_ctl start failed: " + ReadWholeFile(folder + "/server.log");
            return false;
        }
        running_ = true;
        return true;
    }
    void Stop()
    {
        if (!running_) return;
        Run(std::string(VB_PG_BIN) + "/pg_ctl -D '" + folder + "/data' -m fast -w stop > /dev/null 2>&1");
        running_ = false;
    }
    // A fresh, empty database and its connection string
    std::string NewDatabase()
    {
        std::string name = "board" + std::to_string(++databases_);
        if (!PgExec(Url("postgres"), "CREATE DATABASE " + name)) return "";
        return Url(name);
    }
    std::string Url(const std::string& database) const
    {
        return "postgresql://vb@127.0.0.1:" + std::to_string(port) + "/" + database;
    }

    std::string folder;
    int port = 0;

private:
    // As nobody when the tests run as root
    bool Run(const std::string& command)
    {
        std::string line = geteuid() == 0 ? "runuser -u nobody -- sh -c \"" + Escape(command) + "\"" : command;
        return std::system(line.c_str()) == 0;
    }
    static std::string Escape(const std::string& s)
    {
        std::string out;
        for (char c : s) {
            if (c == '"' || c == '\\' || c == '$' || c == '`') out.push_back('\\');
            out.push_back(c);
        }
        return out;
    }
    bool initialised_ = false;
    bool running_ = false;
    int databases_ = 0;
};

} // namespace testsupport
