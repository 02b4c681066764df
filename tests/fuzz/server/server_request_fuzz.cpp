// A request line's target as the score server receives it, taken apart the
// way the HTTP library does (path, then "&"-separated "name=value" pairs,
// each unescaped by the library's own function), then routed, unscrambled
// and checked: everything a request goes through before the database.
// Input: the bytes of the target, e.g. "/zuscoreme.php?gameid=15&info=...";
// the same bytes also go through both ciphers, which must agree.
#include <microhttpd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scores/cipher.h"
#include "scores/exchange.h"
#include "server/exchange_cipher.h"
#include "server/player_entry.h"
#include "server/routes.h"

namespace {

// The value of the first argument of that name, unescaped, or null
const char* Argument(std::string& query, const char* name, std::string& value)
{
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(at, end - at);
        std::size_t equals = pair.find('=');
        std::string key = pair.substr(0, equals);
        key.resize(MHD_http_unescape(key.data()));
        if (key == name) {
            value = equals == std::string::npos ? "" : pair.substr(equals + 1);
            value.resize(MHD_http_unescape(value.data()));
            return value.c_str();
        }
        at = end + 1;
    }
    return nullptr;
}

void Fail(const char* why)
{
    std::fprintf(stderr, "server_request_fuzz: %s\n", why);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    std::string target(reinterpret_cast<const char*>(data), size);
    // The library hands over C strings: nothing past a zero byte arrives
    target.resize(target.find('\0') == std::string::npos ? target.size() : target.find('\0'));
    // Whatever the bytes, the server's cipher and the game's agree on them
    std::u16string raw(target.begin(), target.end());
    for (char16_t& c : raw) c = char16_t(static_cast<unsigned char>(c));
    const server::ExchangeCipher& cipher = server::TheExchangeCipher();
    if (cipher.Unscramble(raw) != scores::UnscrambleText(raw, scores::kExchangeKey, scores::kExchangeRounds))
        Fail("fast unscrambling differs from the game's");
    std::u16string scrambled = cipher.Scramble(raw);
    if (scrambled != scores::ScrambleText(raw, scores::kExchangeKey, scores::kExchangeRounds))
        Fail("fast scrambling differs from the game's");
    if (!raw.empty() && cipher.Unscramble(scrambled) != raw) Fail("no round trip");

    std::size_t question = target.find('?');
    std::string path = target.substr(0, question);
    std::string query = question == std::string::npos ? "" : target.substr(question + 1);
    if (server::RouteOf(path.c_str()).route != server::Route::Exchange) return 0;

    std::string gameIdValue, infoValue;
    const char* gameId = Argument(query, "gameid", gameIdValue);
    const char* info = Argument(query, "info", infoValue);
    // The server's fast unscrambling gives what the game's own does
    if (info) {
        std::u16string scrambled(info, info + std::strlen(info));
        if (server::TheExchangeCipher().Unscramble(scrambled) !=
            scores::UnscrambleText(scrambled, scores::kExchangeKey, scores::kExchangeRounds))
            Fail("fast unscrambling differs from the game's");
    }
    server::PlayerEntry entry;
    std::string refused = server::ReadPlayerEntry(gameId, info, server::kDefaultMaxBest, entry);
    if (!refused.empty()) return 0;

    // What passes is what the database may take
    if (entry.name.empty() || entry.name.size() > 10) Fail("name length");
    for (char16_t c : entry.name)
        if (c == u'|' || c < 32 || (c >= 127 && c < 160) || c > 255) Fail("name character");
    if (entry.best < 0 || entry.best > server::kDefaultMaxBest) Fail("best out of range");
    if (entry.playerId < 0 || entry.playerId > 2147483647) Fail("player number out of range");
    // The fields read are the whole text that was sent, and it scrambles
    // back the same way in the server and in the game
    std::string fields = std::to_string(entry.playerId) + "|" + std::to_string(entry.best) + "|";
    std::u16string plain = entry.name + u"|" + std::u16string(fields.begin(), fields.end());
    if (server::TheExchangeCipher().Unscramble(std::u16string(info, info + std::strlen(info))) != plain)
        Fail("accepted fields are not the text that was sent");
    std::u16string again = server::TheExchangeCipher().Scramble(plain);
    if (again != scores::ScrambleText(plain, scores::kExchangeKey, scores::kExchangeRounds))
        Fail("fast scrambling differs from the game's");
    if (server::TheExchangeCipher().Unscramble(again) != plain) Fail("no round trip");
    return 0;
}
