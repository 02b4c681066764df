// varnick-score-server: keeps the online score board of Varnick Bozzle.
//   varnick-score-server [OPTIONS]                    serve it
//   varnick-score-server [--db ...] list|remove|rename   moderate it
// (PrintUsage in options.cpp lists everything.)
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>

#include "server/moderation.h"
#include "server/options.h"
#include "server/score_server.h"

namespace {

// The signals that stop the server; main blocks them and Serve waits for one.
sigset_t StopSignals()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    return stop;
}

int Serve(const server::Options& options, server::ScoreStore& store)
{
    std::string error;
    // Without the art the board is still served; only uploads are refused
    server::RunVerifier verifier;
    // A verifier that fails to start is logged and passed on as null, so the server runs but
    // refuses run uploads.
    bool verifying = verifier.Start(options.verify, error);
    if (!verifying) std::fprintf(stderr, "varnick-score-server: %s: run uploads are refused\n", error.c_str());
    server::ScoreServer scoreServer(options.server, store, verifying ? &verifier : nullptr);
    if (!scoreServer.Start(error)) {
        std::fprintf(stderr, "varnick-score-server: %s\n", error.c_str());
        return 1;
    }
    // MaxConnections can come out below the number asked for when the open file limit is lower;
    // the server still runs with that lower number.
    if (scoreServer.MaxConnections() < options.server.maxConnections)
        std::fprintf(stderr, "varnick-score-server: the open file limit allows %d connections, not %d (LimitNOFILE)\n",
                     scoreServer.MaxConnections(), options.server.maxConnections);
    std::string runs = verifying ? "runs replayed with the art in " + verifier.Options().art : "run uploads refused";
    std::fprintf(stderr, "varnick-score-server: listening on %s, database %s, rate limit %d per minute, up to %d"
                 " connections, %s board (%s)\n", scoreServer.Listening().c_str(),
                 server::DatabaseForLog(options.store.db).c_str(), options.server.rateLimit,
                 scoreServer.MaxConnections(), store.VerifiedOnly() ? "a verified" : "an unverified", runs.c_str());
    sigset_t stopSignals = StopSignals();
    int received = 0;
    // Blocks this thread until SIGTERM or SIGINT arrives; the signal number written to received is
    // not used.
    sigwait(&stopSignals, &received);
    // Requests in flight finish before the database closes
    scoreServer.Stop();
    return 0;
}

} // namespace

// Options are read before anything is opened, so --help and bad options touch no database.
int main(int argc, char** argv)
{
    server::Options options;
    std::string error;
    // Bad options exit with code 2 after printing the usage; failures to open the store or to
    // serve exit with 1.
    if (!server::ReadOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "varnick-score-server: %s\n", error.c_str());
        server::PrintUsage(stderr);
        return 2;
    }
    if (options.help) {
        server::PrintUsage(stdout);
        return 0;
    }
    // Blocked before any server thread starts, so only sigwait sees them
    sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, writing to a socket the client has closed fails with EPIPE instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<server::ScoreStore> store = server::OpenScoreStore(options.store, error);
    if (!store) {
        std::fprintf(stderr, "varnick-score-server: %s\n", error.c_str());
        return 1;
    }
    // A command runs moderation on the opened store and never starts the server.
    if (!options.command.empty()) return server::RunModeration(*store, options.command);
    int code = Serve(options, *store);
    // The store is closed before "stopped" is printed.
    store.reset();
    if (code == 0) std::fprintf(stderr, "varnick-score-server: stopped\n");
    return code;
}
