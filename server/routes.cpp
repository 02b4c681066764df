#include "server/routes.h"

#include <cstring>
#include <string>

namespace server {

namespace {

const RouteInfo kRoutes[] = {
    // The game's own request, as it has always been sent
    {"/zuscoreme.php", Route::Exchange, "GET", Budget::Exchange},
    {"/", Route::Page, "GET, HEAD", Budget::Board},
    {"/board.json", Route::Json, "GET, HEAD", Budget::Board},
};
const RouteInfo kNotFound = {"", Route::NotFound, "GET, HEAD", Budget::Board};

} // namespace

const RouteInfo& RouteOf(const char* path)
{
    for (const RouteInfo& r : kRoutes)
        if (path && std::strcmp(path, r.path) == 0) return r;
    return kNotFound;
}

bool Allows(const RouteInfo& route, const char* method)
{
    if (!method || !*method) return false;
    // The list is short and fixed: "GET" must not pass as part of "GETX"
    std::string allow = std::string(", ") + route.allow + ",";
    return allow.find(std::string(", ") + method + ",") != std::string::npos;
}

} // namespace server
