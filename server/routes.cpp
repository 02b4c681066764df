#include "server/routes.h"

#include <cstring>

namespace server {

namespace {

const RouteInfo kRoutes[] = {
    // The game's own request, as it has always been sent
    {"/zuscoreme.php", Route::Exchange, "GET", Budget::Exchange},
    {"/", Route::Page, "GET, HEAD", Budget::Board},
    {"/board.json", Route::Json, "GET, HEAD", Budget::Board},
    // A signed run to replay, from the game before its exchange
    {"/runs", Route::Upload, "POST", Budget::Upload},
};
// /runs/RANK: a top-ten row's verified run, for anyone to replay
const RouteInfo kRunDownload = {"/runs/", Route::RunDownload, "GET, HEAD", Budget::Board};
const RouteInfo kNotFound = {"", Route::NotFound, "GET, HEAD", Budget::Board};

} // namespace

const RouteInfo& RouteOf(const char* path)
{
    for (const RouteInfo& r : kRoutes)
        if (path && std::strcmp(path, r.path) == 0) return r;
    if (path && std::strncmp(path, kRunDownload.path, 6) == 0) return kRunDownload;
    return kNotFound;
}

bool Allows(const RouteInfo& route, const char* method)
{
    if (!method || !*method) return false;
    std::size_t length = std::strlen(method);
    // Whole names only: "GET" must not pass as part of "GETX"
    for (const char* name = route.allow; *name;) {
        std::size_t size = std::strcspn(name, ",");
        if (size == length && std::strncmp(name, method, length) == 0) return true;
        name += size;
        name += std::strspn(name, ", ");
    }
    return false;
}

} // namespace server
