/*
 * Reads the command line into Options: the flag-value pairs first, then the moderation command,
 * then the defaults that depend on the other settings. ReadOption maps one flag to its field
 * through range-checked number parsing, ParseDuration or ParseRange. After the loop, ReadOptions
 * picks the thread count by database kind. It also sets the store's connection count to the
 * threads of every listen address.
 */
#include "server/options.h"

#include <cstdio>
#include <cstdlib>

namespace server {

namespace {

bool ReadNumber(const std::string& text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    // strtoll leaves end at the first unread character, so a nonzero *end means trailing text.
    long long n = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end || n < low || n > high) return false;
    value = n;
    return true;
}

template <typename T>
bool ReadInto(const std::string& text, long long low, long long high, T& value)
{
    long long n = 0;
    if (!ReadNumber(text, low, high, n)) return false;
    // The cast runs only after the range check; a refused value leaves the field as it was.
    value = T(n);
    return true;
}

// One option and its value; false when the value does not fit it or the option is unknown
bool ReadOption(const std::string& flag, const std::string& value, Options& o)
{
    ServerOptions& s = o.server;
    // --listen and --trusted-proxy add to a list on each use; any other flag given twice keeps its
    // last value. --backup-every goes through ParseDuration, as in "30m".
    if (flag == "--listen") s.listen.push_back(value);
    else if (flag == "--db") o.store.db = value;
    else if (flag == "--port") return ReadInto(value, 0, 65535, s.port);
    else if (flag == "--rate-limit") return ReadInto(value, 0, 1000000, s.rateLimit);
    else if (flag == "--board-rate-limit") return ReadInto(value, 0, 1000000, s.boardRateLimit);
    else if (flag == "--connections-per-address") return ReadInto(value, 0, 1000000, s.connectionsPerAddress);
    else if (flag == "--max-connections") return ReadInto(value, 16, 1000000, s.maxConnections);
    else if (flag == "--max-best") return ReadInto(value, 0, 999999999, s.maxBest);
    else if (flag == "--threads") return ReadInto(value, 1, 64, s.threads);
    else if (flag == "--upload-rate-limit") return ReadInto(value, 0, 1000000, s.uploadRateLimit);
    else if (flag == "--max-run-frames") return ReadInto(value, 1, 60 * 60 * 60, o.verify.maxFrames);
    else if (flag == "--art") o.verify.art = value;
    else if (flag == "--backup") o.store.backups.folder = value;
    else if (flag == "--backup-every") return ParseDuration(value, o.store.backups.every);
    else if (flag == "--backup-keep") return ReadInto(value, 1, 100000, o.store.backups.keep);
    else if (flag == "--trusted-proxy") {
        AddressRange range;
        // A range that does not parse makes the whole command line fail.
        if (!ParseRange(value, range)) return false;
        s.trustedProxies.push_back(range);
    } else return false;
    return true;
}

} // namespace

bool ReadOptions(int argc, char** argv, Options& options, std::string& error)
{
    // 0 marks the thread count as not given; after the loop it is replaced by the default for the
    // database.
    options.server.threads = 0;
    int i = 1;
    // Each pass consumes a flag and its value. The first word that does not start with "--" ends
    // the options, and it and every word after it become the command.
    for (; i < argc && std::string(argv[i]).rfind("--", 0) == 0; i += 2) {
        std::string flag = argv[i];
        if (flag == "--help") {
            // Returns at once, so options after --help are neither read nor checked.
            options.help = true;
            return true;
        }
        // The two switches without a value
        if (flag == "--verified" || flag == "--unverified") {
            options.store.verified = flag == "--verified" ? 1 : 0;
            // Takes back half of the step of two, since these switches have no value.
            i -= 1;
            continue;
        }
        if (i + 1 >= argc) {
            error = flag + " needs a value";
            return false;
        }
        // A value is taken even when it starts with "--", so "--db --port" names a database called
        // "--port".
        if (!ReadOption(flag, argv[i + 1], options)) {
            error = "bad option " + flag + " " + argv[i + 1];
            return false;
        }
    }
    // Words after the options are kept as given, even ones that start with "--".
    for (; i < argc; i++) options.command.push_back(argv[i]);
    // SQLite answers in microseconds under one lock, so more threads than
    // cores only take turns; a PostgreSQL exchange waits a round trip on its
    // connection, and each thread holds one, so more of them keep it busy
    bool postgres = IsPostgresLocation(options.store.db);
    if (options.server.threads == 0) options.server.threads = postgres ? 8 : 2;
    options.verify.maxBest = options.server.maxBest;
    std::size_t listens = options.server.listen.empty() ? 1 : options.server.listen.size();
    // Example: PostgreSQL, two --listen addresses and no --threads give 8 threads per address and
    // 16 store connections; with no --listen, one address is counted. A moderation command gets a
    // single connection.
    options.store.connections = options.command.empty() ? options.server.threads * int(listens) : 1;
    options.store.serving = options.command.empty();
    return true;
}

void PrintUsage(FILE* to)
{
    // The defaults named here are fixed text, not read from the option structures, so they have to
    // be changed separately.
    std::fprintf(to,
        "usage: varnick-score-server [OPTIONS]                 serve the board\n"
        "       varnick-score-server [--db ...] list [N]        the top N rows (10) with their player numbers\n"
        "       varnick-score-server [--db ...] remove NUMBER   take a player off the board\n"
        "       varnick-score-server [--db ...] rename NUMBER NAME\n"
        "  --listen ADDR        IPv4 or IPv6 address to listen on, \"::\" for both; may be\n"
        "                       given more than once (default 127.0.0.1)\n"
        "  --port N             TCP port (default 8080; 0 picks a free one)\n"
        "  --db FILE|URL        SQLite database file (default varnick-scores.sqlite), or a\n"
        "                       postgresql:// connection string\n"
        "  --rate-limit N       exchanges per address per minute (default 60; 0 for none)\n"
        "  --board-rate-limit N page and JSON requests per address per minute (default 120;\n"
        "                       0 for none)\n"
        "  --connections-per-address N\n"
        "                       open connections per address (default 16; 0 for no cap)\n"
        "  --max-connections N  open connections in all (default 4000, as the open file\n"
        "                       limit allows)\n"
        "  --trusted-proxy ADDR[/BITS]\n"
        "                       a reverse proxy whose X-Forwarded-For names the client; may\n"
        "                       be given more than once\n"
        "  --max-best N         the highest best taken (default 99999999, the game's display)\n"
        "  --threads N          server threads per address (default 2 with SQLite, 8 with\n"
        "                       PostgreSQL)\n"
        "  --verified           only replayed, signed runs raise or rename rows; the\n"
        "                       exchange reads the board (the default for a new board)\n"
        "  --unverified         the exchange's claimed best raises rows, as before\n"
        "                       verified runs (kept by the board either way)\n"
        "  --art DIR            the game's art that runs are replayed with (default: found\n"
        "                       beside the program, as the game finds system/m013)\n"
        "  --max-run-frames N   the longest run replayed (default 216000, an hour)\n"
        "  --upload-rate-limit N\n"
        "                       run uploads per address per minute (default 6; 0 for none)\n"
        "  --backup DIR         SQLite only: copy the board into DIR while serving\n"
        "  --backup-every T     how often: 90s, 30m, 6h, 1d (default 1h)\n"
        "  --backup-keep N      how many copies to keep (default 24)\n");
}

} // namespace server
