// The best run beside the save file, and its upload to the score server
// when the right button is held on the title.
//
// Beside the save (its folder, wherever the save lives) the game keeps:
//   best.vbrun     the run that set the best score (scores/run_file.h)
//   identity.key   the install's key pair (scores/identity.h), mode 600
//   best.sent      what the server last accepted: the signed fields but the
//                  stamp, so the same best under the same name and number
//                  is not sent again
#pragma once
#include <string>

#include "scores/http.h"

namespace game {

struct Game;

// The three files' paths; empty while the game has no place to save
std::string BestRunPath();
std::string IdentityPath();
std::string SentMarkPath();

// After the title took a new best: keeps the last run's recording as the
// best run when it is the run that scored it; removes a best run that no
// longer is one otherwise (a run too long to record, modified art)
void KeepBestRun(const Game& g);

// The upload's share of the hold: a third of the client's 9 s, each wait
// shorter too, so the exchange after it still has 6 s and the whole hold
// stays within the 9 s the exchange alone may take
scores::THttpLimits UploadLimits();

// Sends the best run, signed, unless it was accepted already for this name
// and number, or there is none for the current best. Returns the limits the
// exchange after it may use: the 9 s less what the upload took.
scores::THttpLimits UploadBestRun(Game& g);

} // namespace game
