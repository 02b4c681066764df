/*
 * Parses the moderation command's words, checks them and calls the store's List, Remove or Rename,
 * then turns the result into printed text and an exit code. Numbers go through ReadId. A new name
 * is decoded from UTF-8 by NameFromTerminal and checked by NameProblem before Rename is called.
 */
#include "server/moderation.h"

#include <cstdio>
#include <cstdlib>

namespace server {

namespace {

bool ReadId(const std::string& text, std::int64_t& id)
{
    char* end = nullptr;
    long long n = std::strtoll(text.c_str(), &end, 10);
    // Accepts 0 to 2147483647 with no trailing characters, so "12x" and "-3" fail.
    if (text.empty() || *end || n < 0 || n > 2147483647) return false;
    id = n;
    return true;
}

int Failed(const std::string& what)
{
    std::fprintf(stderr, "varnick-score-server: %s\n", what.c_str());
    return 1;
}

// Prints done only for a change that is neither NoSuchPlayer nor Failed.
int Finish(Change change, std::int64_t id, const std::string& done, const std::string& error)
{
    if (change == Change::NoSuchPlayer) return Failed("no player " + std::to_string(id) + " on the board");
    if (change == Change::Failed) return Failed("database failed: " + error);
    std::printf("%s\n", done.c_str());
    return 0;
}

int List(ScoreStore& store, int count)
{
    std::vector<PlayerRow> rows;
    std::string error;
    if (!store.List(count, rows, error)) return Failed("database failed: " + error);
    std::printf("rank      number       best  name\n");
    // Ranks are the positions of the rows the store returns, counted from 1.
    int rank = 1;
    for (const PlayerRow& r : rows)
        std::printf("%4d  %10lld  %9lld  %s\n", rank++, static_cast<long long>(r.playerId),
                    static_cast<long long>(r.best), NameToUtf8(r.name).c_str());
    return 0;
}

} // namespace

bool NameFromTerminal(const std::string& utf8, std::u16string& name)
{
    name.clear();
    for (std::size_t i = 0; i < utf8.size(); i++) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            name.push_back(b);
            continue;
        }
        // Two-byte sequences up to U+00FF start with C2 or C3
        unsigned char next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        if ((b != 0xC2 && b != 0xC3) || (next & 0xC0) != 0x80) return false;
        // Example: "é" is C3 A9, giving (3 << 6) | 0x29 = 0xE9. Any other lead byte, a lone
        // continuation byte or a missing second byte fails.
        name.push_back(char16_t(((b & 0x1F) << 6) | (next & 0x3F)));
        i++;
    }
    return true;
}

int RunModeration(ScoreStore& store, const std::vector<std::string>& command)
{
    // command must hold at least the verb; main calls this only when command is not empty.
    const std::string& verb = command[0];
    std::size_t args = command.size() - 1;
    std::int64_t id = 0, count = 10;
    std::string error;
    auto usage = [](const char* form) {
        std::fprintf(stderr, "varnick-score-server: usage: varnick-score-server [--db ...] %s\n", form);
        return 2;
    };
    if (verb == "list") {
        // count stays 10 when no N is given; an N of 0 is refused.
        if (args > 1 || (args == 1 && (!ReadId(command[1], count) || count < 1))) return usage("list [N]");
        return List(store, int(count));
    }
    if (verb == "remove") {
        if (args != 1 || !ReadId(command[1], id)) return usage("remove NUMBER");
        return Finish(store.Remove(id, error), id, "removed player " + std::to_string(id), error);
    }
    if (verb == "rename") {
        if (args != 2 || !ReadId(command[1], id)) return usage("rename NUMBER NAME");
        std::u16string name;
        // The name is checked in two steps: first that each character fits the game's one-byte
        // set, then against NameProblem's rules for the board.
        if (!NameFromTerminal(command[2], name)) return Failed("the name holds characters the game cannot show");
        std::string problem = NameProblem(name);
        if (!problem.empty()) return Failed("the name cannot be on the board: " + problem);
        return Finish(store.Rename(id, name, error), id, "renamed player " + std::to_string(id) + " to " + command[2],
                      error);
    }
    std::fprintf(stderr, "varnick-score-server: not a command: %s (list [N], remove NUMBER, rename NUMBER NAME)\n",
                 verb.c_str());
    return 2;
}

} // namespace server
