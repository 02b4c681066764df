/*
 * Keeps the recording of the run that set the best score in a file beside the save and sends it,
 * signed, to the score server. KeepBestRun writes best.vbrun after a new best, or removes it when
 * the last run did not score it. UploadBestRun reads that file back and checks that it decodes to
 * the saved best. It skips a message that matches the best.sent mark, loads or makes the identity,
 * uploads, and writes the mark once the server accepts. All three paths are empty when there is no
 * save path.
 */
#include "game/flow/best_run.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/flow/game.h"
#include "scores/atomic_file.h"
#include "scores/exchange.h"
#include "scores/identity.h"
#include "scores/run_file.h"
#include "scores/run_upload.h"
#include "scores/save_file.h"

namespace game {

namespace {

std::string BesideSave(const char* name)
{
    const std::string& save = scores::SaveFilePath();
    return save.empty() ? "" : scores::FolderOf(save) + "/" + name;
}

// The whole file when it is a regular one of at most `limit` bytes
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO. The fstat check then refuses anything that
    // is not a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::size_t(info.st_size) <= limit;
    if (ok) {
        bytes.assign(std::size_t(info.st_size), '\0');
        // A short read fails the whole call, so a partly read file is never used.
        ok = ::read(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    ::close(fd);
    return ok;
}

std::int64_t MillisSinceEpoch()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int MillisSince(scores::THttpClock::time_point start)
{
    using namespace std::chrono;
    return int(duration_cast<milliseconds>(scores::THttpClock::now() - start).count());
}

// The best run to send: one whose recorded total is the best score
bool BestRunToSend(const Game& g, std::string& run)
{
    // Modified art or no best yet means there is nothing to send.
    if (g.dataModified || g.saved.bestScore <= 0) return false;
    play::RunRecording recording;
    std::string error;
    if (!ReadSmallFile(BestRunPath(), scores::kMaxRunFileBytes, run)) return false;
    return scores::DecodeRun(run, recording, error) && recording.outcome.total == g.saved.bestScore;
}

} // namespace

std::string BestRunPath() { return BesideSave("best.vbrun"); }
std::string IdentityPath() { return BesideSave("identity.key"); }
std::string SentMarkPath() { return BesideSave("best.sent"); }

void KeepBestRun(const Game& g)
{
    const std::string path = BestRunPath();
    if (path.empty()) return;
    const play::RunRecorder& r = g.recorder;
    bool scoredIt = !g.dataModified && r.complete && r.recording.outcome.total == g.saved.bestScore;
    // The file is removed when the run did not score the best or the write failed, so a stale run
    // never stands for the best.
    if (!scoredIt || !scores::WriteFileAtomically(path, scores::EncodeRun(r.recording))) ::unlink(path.c_str());
}

scores::THttpLimits UploadLimits()
{
    scores::THttpLimits limits;
    limits.lookupMillis = 1000;
    limits.connectMillis = 1000;
    limits.receiveMillis = 2000;
    limits.totalMillis = 3000;
    limits.maxReplyBytes = 4096;
    return limits;
}

scores::THttpLimits UploadBestRun(Game& g)
{
    scores::THttpLimits exchange;
    const auto start = scores::THttpClock::now();
    std::string run;
    if (!BestRunToSend(g, run)) return exchange;
    // Stamp 0 makes the message the same on every try, so it can be compared with the mark.
    const std::string sent = scores::UploadMessage(g.saved.playerId, g.saved.playerName, 0, run);
    std::string marked;
    // The size limit is the message's own size: a larger mark cannot match and is not read.
    if (ReadSmallFile(SentMarkPath(), sent.size(), marked) && marked == sent) return exchange;
    scores::Identity identity;
    bool made = false;
    std::string answer;
    if (!scores::LoadOrMakeIdentity(IdentityPath(), identity, made, answer)) return exchange;
    bool accepted = scores::UploadRun(scores::ScoreServerHost(), scores::ScoreServerPort(), UploadLimits(),
                                      g.saved.playerId, g.saved.playerName, MillisSinceEpoch(), run, identity, answer);
    if (accepted) scores::WriteFileAtomically(SentMarkPath(), sent);
    // Only this path subtracts the elapsed time; the early returns hand back the full limits.
    exchange.totalMillis -= MillisSince(start);
    return exchange;
}

} // namespace game
