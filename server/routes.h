// The requests the server answers: one row per path, with the methods it
// takes and the rate-limit budget it draws on. A new kind of request is a
// new row here and its handler in score_server.cpp.
#pragma once

namespace server {

enum class Route { Exchange, Page, Json, Upload, RunDownload, NotFound };
// Players' exchanges and people looking at the board are counted apart, so
// a page left reloading does not cost its owner the game's exchange; an
// upload costs a replay, and has a budget of its own
enum class Budget { Exchange, Board, Upload };

struct RouteInfo {
    const char* path;
    Route route;
    const char* allow;   // the methods taken, as the Allow header lists them
    Budget budget;
};

// The row for a path without its query ("/runs/3" is the run of rank 3);
// a NotFound row for any other path
const RouteInfo& RouteOf(const char* path);
bool Allows(const RouteInfo& route, const char* method);

} // namespace server
