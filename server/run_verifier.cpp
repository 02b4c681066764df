/*
 * Checks an uploaded run before it can reach the board. Check caps the body size, splits the form
 * into exactly six named fields, parses the player number and stamp, and decodes the run, key and
 * signature from base64url. It then verifies the signature over the number, name, stamp and run
 * before handing the run to Replay. Replay decodes the run file, refuses it on the frame or total
 * caps, and replays it against the art Start loaded. A refusal carries its HTTP status; status 0
 * means accepted, with the entry filled.
 */
#include "server/run_verifier.h"

#include <cstdlib>
#include <vector>

#include "engine/runtime/ustring.h"
#include "game/play/replay.h"
#include "scores/http.h"
#include "scores/identity.h"
#include "scores/run_file.h"
#include "scores/run_upload.h"

namespace server {

namespace {

// The statuses a refusal can carry; Check and Replay pick one per failure.
constexpr int kBadRequest = 400, kForbidden = 403, kTooLarge = 413, kUnprocessable = 422, kBusy = 503;

// The fields of a form body, decoded as the game's client encodes them
bool ReadForm(const std::string& body, std::vector<std::pair<std::string, std::string>>& fields)
{
    std::size_t start = 0;
    // An empty body still yields one empty pair, which has no '=' and so is refused.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        std::string pair = body.substr(start, end - start);
        std::size_t eq = pair.find('=');
        // A pair without '=' fails the whole form, as does the empty pair after a trailing '&'.
        if (eq == std::string::npos) return false;
        auto decode = [](const std::string& text) {
            return engine::ToBytes(scores::Thttp::UrlDecode(engine::ToText(text)));
        };
        fields.emplace_back(decode(pair.substr(0, eq)), decode(pair.substr(eq + 1)));
        // After the last pair, end + 1 exceeds body.size(), which ends the loop.
        start = end + 1;
    }
    return true;
}

// Exactly one of each expected field, and nothing else
std::string TakeFields(const std::vector<std::pair<std::string, std::string>>& fields, const char* const* names,
                       std::string* values, int count)
{
    // With the count equal to the names and each name seen once, no extra field can remain; seven
    // fields are refused even if all six names are present.
    if (int(fields.size()) != count) return "a form of " + std::to_string(fields.size()) + " fields";
    for (int i = 0; i < count; ++i) {
        int seen = 0;
        for (const auto& [name, value] : fields)
            if (name == names[i]) values[i] = value, ++seen;
        if (seen != 1) return std::string("no single field ") + names[i];
    }
    return "";
}

// Plain decimal without a sign or leading zeros, up to `max`
bool ReadDecimal(const std::string& text, std::int64_t max, std::int64_t& value)
{
    // At most 18 digits keeps value * 10 inside int64; "0" passes but "07" does not.
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= max;
}

Refused Refuse(int status, std::string reason) { return {status, std::move(reason)}; }

} // namespace

bool RunVerifier::Start(const VerifyOptions& options, std::string& error)
{
    options_ = options;
    if (options_.art.empty()) options_.art = play::DefaultArtFolder();
    art_ = play::LoadRunArt(options_.art, error);
    if (!art_.gfxSheet) return error += " (the art verified runs replay with; see --art)", false;
    return true;
}

Refused RunVerifier::Check(const std::string& body, VerifiedEntry& entry)
{
    if (body.size() > kMaxUploadBodyBytes) return Refuse(kTooLarge, "upload too large");
    std::vector<std::pair<std::string, std::string>> fields;
    if (!ReadForm(body, fields)) return Refuse(kBadRequest, "not a form");
    static const char* const kNames[] = {"id", "name", "stamp", "run", "key", "sig"};
    std::string v[6];
    std::string bad = TakeFields(fields, kNames, v, 6);
    if (!bad.empty()) return Refuse(kBadRequest, bad);
    std::int64_t id = 0, stamp = 0;
    if (!ReadDecimal(v[0], 2147483647, id)) return Refuse(kBadRequest, "player number not a 32-bit decimal");
    entry.entry.name = engine::ToText(v[1]);
    bad = NameProblem(entry.entry.name);
    if (!bad.empty()) return Refuse(kBadRequest, bad);
    // The stamp must lie in 1 to 2^53; zero parses but is refused.
    if (!ReadDecimal(v[2], std::int64_t(1) << 53, stamp) || stamp == 0) return Refuse(kBadRequest, "bad stamp");
    std::string run, key, sig;
    // Checked before decoding: 524288 * 4 / 3 + 4 = 699054 characters, the base64url length of the
    // largest run file plus slack.
    if (v[3].size() > kMaxUploadRunBytes * 4 / 3 + 4) return Refuse(kTooLarge, "run too large");
    if (!scores::FromBase64Url(v[3], run) || !scores::FromBase64Url(v[4], key) || !scores::FromBase64Url(v[5], sig))
        return Refuse(kBadRequest, "not base64url");
    // The decoded key and signature must exactly fill the fixed arrays they are copied into.
    if (key.size() != 32 || sig.size() != 64) return Refuse(kBadRequest, "a key or signature of the wrong size");
    std::array<std::uint8_t, 32> publicKey;
    std::array<std::uint8_t, 64> signature;
    std::copy(key.begin(), key.end(), publicKey.begin());
    std::copy(sig.begin(), sig.end(), signature.begin());
    if (!scores::SignatureValid(publicKey, signature, scores::UploadMessage(std::int32_t(id), entry.entry.name, stamp, run)))
        return Refuse(kForbidden, "the signature does not verify");
    // These fields are set before the replay, so a refused entry is partly filled; callers go by
    // the status.
    entry.entry.playerId = id;
    entry.publicKey = key;
    entry.stamp = stamp;
    Refused replayed = Replay(run, entry.entry.best);
    // The run bytes move into the entry only when the replay accepts them.
    if (replayed.status == 0) entry.run = std::move(run);
    return replayed;
}

Refused RunVerifier::Replay(const std::string& bytes, std::int64_t& total)
{
    play::RunRecording run;
    std::string error;
    if (!scores::DecodeRun(bytes, run, error)) return Refuse(kBadRequest, "run file: " + error);
    // Both caps are checked before taking the lock, so an oversized run never holds it.
    if (run.outcome.frames > options_.maxFrames)
        return Refuse(kTooLarge, "a run of " + std::to_string(run.outcome.frames) + " frames, over the " +
                                     std::to_string(options_.maxFrames) + " replayed");
    if (run.outcome.total > options_.maxBest) return Refuse(kUnprocessable, "a total above the cap");
    std::unique_lock<std::mutex> one(replaying_, std::try_to_lock);
    // try_to_lock never waits: a second upload gets 503 instead.
    if (!one.owns_lock()) return Refuse(kBusy, "busy with another replay");
    play::ReplayResult replay = play::VerifyRun(run, art_);
    if (!replay.ok) return Refuse(kUnprocessable, "replay: " + replay.error);
    // The best kept is the replay's own total, not the total the file claims.
    total = replay.outcome.total;
    return {};
}

} // namespace server
