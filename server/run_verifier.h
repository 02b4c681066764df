// Verified runs on the server: an upload's form read and checked, its
// signature, its replay with the game's own simulation.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "game/play/run.h"
#include "server/score_store.h"

namespace server {

// The run file an upload may carry: more than the 252 KB the worst
// 10-minute run can take (7 bytes a frame)
inline constexpr std::size_t kMaxUploadRunBytes = 512 * 1024;
// The whole form: the run in base64url and the other fields
inline constexpr std::size_t kMaxUploadBodyBytes = kMaxUploadRunBytes * 4 / 3 + 4096;

struct VerifyOptions {
    std::string art;                         // the folder with the game's art; empty: next to the program
    int maxFrames = 60 * 60 * 60;            // the longest run replayed: CPU per verification
    std::int64_t maxBest = kDefaultMaxBest;
};

// Why an upload was refused, with the status it earns
struct Refused {
    int status = 0;       // 0: accepted
    std::string reason;   // one line for the log
};

class RunVerifier {
public:
    // Loads the art the replays collide with; false with a reason
    bool Start(const VerifyOptions& options, std::string& error);
    // Reads the form and checks everything but ownership (the store's):
    // fields, sizes, the signature, the run file, then the replay
    Refused Check(const std::string& body, VerifiedEntry& entry);
    const VerifyOptions& Options() const { return options_; }

private:
    Refused Replay(const std::string& run, std::int64_t& total);

    VerifyOptions options_;
    play::RunArt art_;
    // One replay at a time (the collision layers are the process's); an
    // upload that finds one running is told to come back, so the server's
    // threads stay free for the exchange
    std::mutex replaying_;
};

} // namespace server
