// The server's command line: options, then an optional moderation command.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "server/score_server.h"
#include "server/score_store.h"

namespace server {

struct Options {
    ServerOptions server;
    StoreOptions store;
    VerifyOptions verify;
    // Empty to serve; otherwise "list", "remove" or "rename" and its arguments
    std::vector<std::string> command;
    bool help = false;   // --help: the usage, and nothing else
};

// False with the reason when something on the command line is wrong
bool ReadOptions(int argc, char** argv, Options& options, std::string& error);
// To stdout when asked for with --help, to stderr after a mistake
void PrintUsage(FILE* to);

} // namespace server
