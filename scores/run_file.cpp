/*
 * Turns a recorded run into the version-1 byte format and back. EncodeRun writes the fixed header
 * through the Put helpers and then run-length-encodes the input: shotless frames in a row with the
 * same held bits become one tag byte and a count, while each shot frame gets its own tag and the
 * mouse position as zigzag varints. DecodeRun reads through a Reader whose ok flag, once false,
 * stays false, so it can read a whole group of fields and check ok once. It then checks the
 * outcome and the start and expands the input records until exactly the recorded frame count is
 * reached.
 */
#include "scores/run_file.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace scores {

namespace {

constexpr char kMagic[6] = {'V', 'B', 'R', 'U', 'N', 1};
constexpr std::uint8_t kShot = 0x80;
constexpr std::uint8_t kHeldBits = 0x0F;

//---- Writing

void PutU32(std::string& out, std::uint32_t v)
{
    // Least significant byte first, the order Reader::U32 reassembles.
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
void PutI32(std::string& out, std::int32_t v) { PutU32(out, std::uint32_t(v)); }
void PutI16(std::string& out, int v)
{
    std::uint16_t u = std::uint16_t(std::int16_t(v));
    out.push_back(char(u & 0xFF));
    out.push_back(char(u >> 8));
}
void PutF32(std::string& out, float f)
{
    // Copies the float's bit pattern, so signs and NaN payloads are kept as they are.
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}
void PutVarint(std::string& out, std::uint32_t v)
{
    // Seven bits per byte, with the high bit set on all but the last: 300 is written as 0xAC 0x02.
    while (v >= 0x80) {
        out.push_back(char((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}
// Maps signed to unsigned so that small magnitudes stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
std::uint32_t ZigZag(int v) { return (std::uint32_t(v) << 1) ^ std::uint32_t(v >> 31); }

void PutStart(std::string& out, const play::RunStart& s)
{
    PutI32(out, s.random);
    for (float f : {s.sun.scaleX, s.sun.scaleY, s.sun.speedX, s.sun.speedY}) PutF32(out, f);
    for (int v : {s.sun.frameCounter, s.jumpTimer, s.duckTimer, s.animCounter, s.onGround}) PutI32(out, v);
    PutI16(out, s.mouseX);
    PutI16(out, s.mouseY);
}

void PutOutcome(std::string& out, const play::RunOutcome& o)
{
    PutU32(out, std::uint32_t(o.frames));
    out.push_back(char(o.endedBy));
    for (int v : {o.birdsShot, o.birdsMissed, o.objectsPassed, o.total}) PutI32(out, v);
    PutI32(out, o.finalRandom);
}

//---- Reading

struct Reader {
    const std::string& bytes;
    std::size_t pos = 0;
    bool ok = true;

    bool Take(std::size_t n)
    {
        // Compared as size minus pos so the check cannot overflow, since pos never passes size;
        // after the first failure every read returns 0.
        if (!ok || bytes.size() - pos < n) return ok = false;
        pos += n;
        return true;
    }
    std::uint32_t U32()
    {
        if (!Take(4)) return 0;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes[pos - 4 + std::size_t(i)]);
        return v;
    }
    std::int32_t I32() { return std::int32_t(U32()); }
    int I16()
    {
        if (!Take(2)) return 0;
        // The two bytes are joined and then sign-extended through int16.
        return std::int16_t(std::uint16_t(std::uint8_t(bytes[pos - 2]) | (std::uint8_t(bytes[pos - 1]) << 8)));
    }
    std::uint8_t U8() { return Take(1) ? std::uint8_t(bytes[pos - 1]) : 0; }
    float F32()
    {
        std::uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // At most five bytes, and no more than 32 bits
    std::uint32_t Varint()
    {
        std::uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            std::uint8_t b = U8();
            if (!ok) return 0;
            // At shift 28 only four bits of a 32-bit value remain, so a fifth byte above 0x0F,
            // including one with the continuation bit, is rejected.
            if (shift == 28 && b > 0x0F) break;
            v |= std::uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        // Reached only through the break above.
        ok = false;
        return 0;
    }
    int ZigZagInt()
    {
        std::uint32_t z = Varint();
        // Undoes ZigZag: ~(z & 1) + 1 is 0 for even z and all ones for odd z, so 3 gives 1 ^
        // 0xFFFFFFFF, which is -2.
        return int((z >> 1) ^ (~(z & 1) + 1));
    }
};

bool InRange(int v, int low, int high) { return v >= low && v <= high; }

// Only a start some game could have made: the counters stay far from
// overflow for every frame the run may have
std::string CheckStart(const play::RunStart& s, int frames)
{
    if (!InRange(s.random, 1, 2147483646)) return "a random state no generator has";
    for (float f : {s.sun.scaleX, s.sun.scaleY, s.sun.speedX, s.sun.speedY})
        if (!std::isfinite(f) || std::fabs(f) > 4.0f) return "a sun no game has";
    // The counter plus the run's frames must stay at or below 2^27.
    if (!InRange(s.sun.frameCounter, 0, (1 << 27) - frames)) return "a frame count out of range";
    if (!InRange(s.jumpTimer, 0, 24) || !InRange(s.duckTimer, -1, 40) || !InRange(s.animCounter, 0, 40) ||
        !InRange(s.onGround, 0, 1))
        return "a player no game has";
    return "";
}

std::string ReadInput(Reader& r, int frames, std::vector<play::RunInput>& out, int mouseX, int mouseY)
{
    out.reserve(std::size_t(frames));
    while (r.ok && int(out.size()) < frames) {
        std::uint8_t tag = r.U8();
        // Only the shot bit and the four held bits may be set, so a tag with any of 0x70 is
        // refused.
        if ((tag & ~(kShot | kHeldBits)) != 0) return "an input record of unknown kind";
        // A shotless frame carries the last mouse position forward, starting from the start's
        // mouse, so only shots store coordinates.
        play::RunInput in{std::uint8_t(tag & kHeldBits), 0, mouseX, mouseY};
        if (tag & kShot) {
            in.hits = 1;
            in.mouseX = mouseX = r.ZigZagInt();
            in.mouseY = mouseY = r.ZigZagInt();
            if (!InRange(mouseX, -32768, 32767) || !InRange(mouseY, -32768, 32767)) return "a mouse out of range";
            out.push_back(in);
            continue;
        }
        std::uint32_t count = r.Varint();
        // A zero count would make no progress, and the count may not pass the frames left: with
        // 100 frames and 98 already filled, a count of 3 is refused.
        if (count == 0 || count > std::uint32_t(frames) - out.size()) return "input for more frames than the run has";
        out.insert(out.end(), count, in);
    }
    // The loop ends either with exactly frames entries or on a read failure.
    return r.ok ? "" : "cut short";
}

} // namespace

std::string EncodeRun(const play::RunRecording& run)
{
    std::string out(kMagic, sizeof kMagic);
    PutStart(out, run.start);
    PutOutcome(out, run.outcome);
    const std::vector<play::RunInput>& frames = run.frames;
    for (std::size_t i = 0; i < frames.size();) {
        const play::RunInput& in = frames[i];
        std::uint8_t held = in.held & kHeldBits;
        if (in.hits) {
            // held is already masked to four bits, so it never collides with the shot bit.
            out.push_back(char(kShot | held));
            PutVarint(out, ZigZag(in.mouseX));
            PutVarint(out, ZigZag(in.mouseY));
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < frames.size() && !frames[end].hits && (frames[end].held & kHeldBits) == held) ++end;
        out.push_back(char(held));
        PutVarint(out, std::uint32_t(end - i));
        i = end;
    }
    return out;
}

bool DecodeRun(const std::string& bytes, play::RunRecording& run, std::string& error)
{
    // Cleared first; on failure start and outcome keep what was read, and only frames is emptied.
    run = play::RunRecording{};
    if (bytes.size() > kMaxRunFileBytes) return error = "larger than any run", false;
    // Only five bytes are compared here, so that a file with another version byte gets its own
    // error below.
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, 5) != 0)
        return error = "not a run file", false;
    if (bytes[5] != kMagic[5]) return error = "a run file of another version", false;
    Reader r{bytes, sizeof kMagic};
    play::RunStart& s = run.start;
    s.random = r.I32();
    s.sun.scaleX = r.F32(), s.sun.scaleY = r.F32(), s.sun.speedX = r.F32(), s.sun.speedY = r.F32();
    s.sun.frameCounter = r.I32();
    s.jumpTimer = r.I32(), s.duckTimer = r.I32(), s.animCounter = r.I32(), s.onGround = r.I32();
    s.mouseX = r.I16(), s.mouseY = r.I16();
    play::RunOutcome& o = run.outcome;
    std::uint32_t frames = r.U32();
    o.endedBy = r.U8();
    o.birdsShot = r.I32(), o.birdsMissed = r.I32(), o.objectsPassed = r.I32(), o.total = r.I32();
    o.finalRandom = r.I32();
    // One check covers every header read, since a Reader failure is sticky.
    if (!r.ok) return error = "cut short", false;
    // Read unsigned, so a value that would be negative as i32 is caught by the upper bound.
    if (frames < 1 || frames > std::uint32_t(play::kMaxRunFrames)) return error = "a frame count out of range", false;
    o.frames = int(frames);
    if (o.endedBy != 1 && o.endedBy != 99) return error = "a run that ends neither by a hit nor by Escape", false;
    error = CheckStart(s, o.frames);
    if (error.empty()) error = ReadInput(r, o.frames, run.frames, s.mouseX, s.mouseY);
    // A well-formed run must end exactly where its last frame does.
    if (error.empty() && r.pos != bytes.size()) error = "bytes after the last frame";
    if (!error.empty()) run.frames.clear();
    return error.empty();
}

} // namespace scores
