// The moderation commands: list, remove and rename rows of the board from
// the command line, on either store, while servers keep running on it.
#pragma once
#include <string>
#include <vector>

#include "server/score_store.h"

namespace server {

// Runs "list [N]", "remove NUMBER" or "rename NUMBER NAME" (NAME in UTF-8,
// of characters the game can show); the exit code: 0 done, 1 failed or no
// such player, 2 a command that is not understood
int RunModeration(ScoreStore& store, const std::vector<std::string>& command);

// A name typed in a UTF-8 terminal as the game's one-byte characters; false
// when it holds a character beyond them
bool NameFromTerminal(const std::string& utf8, std::u16string& name);

} // namespace server
