// What one exchange request carries, checked before anything is stored.
#pragma once
#include <cstdint>
#include <string>

namespace server {

struct PlayerEntry {
    std::u16string name;
    std::int64_t playerId = 0;
    std::int64_t best = 0;
};

// The largest total the game's eight-digit display shows: a best above it
// was not played
constexpr std::int64_t kDefaultMaxBest = 99999999;

// Reads the query values of one request. Empty reason when the entry is
// sound; otherwise why it was refused (for the log, never for the reply).
std::string ReadPlayerEntry(const char* gameId, const char* info, std::int64_t maxBest, PlayerEntry& entry);

// Why a name cannot be on the board (1 to 10 characters of one byte each,
// no "|", no control characters), or empty text
std::string NameProblem(const std::u16string& name);

} // namespace server
