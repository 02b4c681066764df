#include "tests/support/game_window.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

const char* kGameTitle = "Orvo's Pollux Framework";

bool WaitQuietly(const std::function<bool()>& holds, int timeoutMillis)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    for (;;) {
        if (holds()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Where the picture lies in a window of this size: full screen scales it
// and centres it between black bars
void PlacePicture(const WindowGeometry& window, Picture& picture)
{
    picture.scale = std::min(window.width / 800.0, window.height / 600.0);
    picture.left = int((window.width - 800 * picture.scale) / 2);
    picture.top = int((window.height - 600 * picture.scale) / 2);
}

// The window, found again by its title when it went away (F1 and F3 may
// rebuild the display in a new window)
bool LocateGame(GameWindow& game, WindowGeometry& where)
{
    if (!game.id.empty() && WindowOnScreen(game.id, where) && where.viewable) return true;
    game.id = FindGameWindow();
    return !game.id.empty() && WindowOnScreen(game.id, where) && where.viewable;
}

} // namespace

bool WaitUntil(const std::string& what, const std::function<bool()>& holds, int timeoutMillis)
{
    if (WaitQuietly(holds, timeoutMillis)) return true;
    if (!what.empty()) {
        // On stderr too, for the shell scripts that drive the game
        std::fprintf(stderr, "waited %g s for %s in vain\n", timeoutMillis / 1000.0, what.c_str());
        ADD_FAILURE() << "waited " << timeoutMillis / 1000.0 << " s for " << what << " in vain";
    }
    return false;
}

Rgb Picture::At(int x, int y) const { return screen.At(left + int(x * scale), top + int(y * scale)); }

int Picture::WhiteIn(int x0, int y0, int x1, int y1) const
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Rgb p = At(x, y);
            count += p.r >= 230 && p.g >= 230 && p.b >= 230;
        }
    return count;
}

std::string FindGameWindow()
{
    std::string id = RunCommand(std::string("xdotool search --name \"^") + kGameTitle + "$\" 2>/dev/null | head -n 1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
}

bool GrabPicture(GameWindow& game, Picture& picture)
{
    WindowGeometry where;
    if (!LocateGame(game, where)) return false;
    PlacePicture(where, picture);
    return GrabScreenArea(picture.screen, where.x, where.y, where.width, where.height);
}

bool TitleShown(const Picture& picture)
{
    return picture.WhiteIn(250, 70, 450, 130) > 100 && picture.WhiteIn(0, 0, 200, 30) > 20;
}

bool WaitForPicture(GameWindow& game, const std::string& what, const std::function<bool(const Picture&)>& holds,
                    int timeoutMillis)
{
    Picture picture;
    return WaitUntil(what, [&] { return GrabPicture(game, picture) && holds(picture); }, timeoutMillis);
}

bool WaitForTitle(GameWindow& game, int timeoutMillis)
{
    return WaitForPicture(game, "the title screen to be drawn", TitleShown, timeoutMillis);
}

void FocusGame(const GameWindow& game) { RunCommand("xdotool windowfocus --sync " + game.id + " 2>/dev/null"); }

bool StartGame(GameWindow& game, const std::string& binary, const std::vector<std::string>& env,
               const std::string& cwd)
{
    if (!Spawn({binary}, cwd, game.process, env)) {
        ADD_FAILURE() << "cannot start " << binary;
        return false;
    }
    game.id.clear();
    WindowGeometry where;
    if (!WaitUntil("the game's window to be mapped", [&] {
            return LocateGame(game, where) || ProcessGone(game.process.pid);
        }) || ProcessGone(game.process.pid)) {
        ADD_FAILURE() << "the game has no window: " << game.process.stderrText;
        return false;
    }
    if (!WaitForTitle(game)) return false;
    FocusGame(game);
    return true;
}

bool WaitForFrames(GameWindow& game, int frames, int timeoutMillis)
{
    // The sun's ray layers turn a degree a frame: every frame differs there
    WindowGeometry where;
    Picture place;
    ScreenShot last, now;
    int seen = -1;
    bool skyGone = false;
    return WaitUntil(std::to_string(frames) + " frames of the game", [&] {
        if (!LocateGame(game, where)) return false;
        PlacePicture(where, place);
        const int x = where.x + place.left + int(640 * place.scale), y = where.y + place.top;
        if (!GrabScreenArea(now, x, y, int(120 * place.scale), int(120 * place.scale))) return false;
        // The tally has no sky and no sun to count by: a run that ends
        // there ends the wait, so that the tally can be read while it shows
        if (std::none_of(now.pixels.begin(), now.pixels.end(), [](std::uint32_t p) {
                const int r = int(p >> 16) & 255, b = int(p) & 255;
                return b > r + 40;
            }))
            return skyGone = true;
        if (seen < 0 || now.pixels != last.pixels) ++seen;
        std::swap(last, now);
        return seen > frames;
    }, timeoutMillis) && !skyGone;
}

void KeyDown(const std::string& key) { RunCommand("xdotool keydown " + key); }
void KeyUp(const std::string& key) { RunCommand("xdotool keyup " + key); }

bool HoldKeyUntil(const std::string& key, const std::string& what, const std::function<bool()>& holds,
                  int timeoutMillis)
{
    KeyDown(key);
    bool ok = WaitUntil(what, holds, timeoutMillis);
    KeyUp(key);
    return ok;
}

bool HoldButtonUntil(int button, const std::string& what, const std::function<bool()>& holds, int timeoutMillis)
{
    RunCommand("xdotool mousedown " + std::to_string(button));
    bool ok = WaitUntil(what, holds, timeoutMillis);
    RunCommand("xdotool mouseup " + std::to_string(button));
    return ok;
}

int QuitFromTitle(GameWindow& game, int timeoutMillis)
{
    FocusGame(game);
    KeyUp("Escape");
    int code = -1;
    const bool ended = WaitForFrames(game, 2, timeoutMillis) &&
                       HoldKeyUntil("Escape", "", [&] { return (code = WaitExit(game.process, 0, false)) != -1; },
                                    timeoutMillis);
    if (ended) return code;
    ReportHang(game.process.pid, game.id);
    Kill(game.process);
    return -1;
}

bool QuitFromTitle(int pid, int timeoutMillis)
{
    if (ProcessGone(pid)) return false;   // it ended before, on its own
    GameWindow game;
    game.id = FindGameWindow();
    FocusGame(game);
    KeyUp("Escape");
    if (WaitForFrames(game, 2, timeoutMillis) &&
        HoldKeyUntil("Escape", "", [&] { return ProcessGone(pid); }, timeoutMillis))
        return true;
    ReportHang(pid, game.id);
    return false;
}

bool ProcessGone(int pid)
{
    if (pid <= 0) return true;
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

void ReportHang(int pid, const std::string& window)
{
    // The state of each thread (R running, S sleeping, T stopped) and where
    // it waits in the kernel, then where each stands in the game. Each part
    // is printed as soon as it is known: gdb can take minutes to attach to a
    // sanitized build on a busy machine, so it gets a deadline of its own
    const std::string task = "/proc/" + std::to_string(pid) + "/task/";
    // xwininfo without a window waits for a click on one
    std::fprintf(stderr, "The game did not end; its window:\n%s\n",
                 window.empty() ? "(none)"
                                : RunCommand("xwininfo -id " + window + " -stats 2>&1 | grep -E 'Map State|geometry'").c_str());
    // Keys go where the X focus is: to the game's window, or else where
    std::fprintf(stderr, "the keyboard's focus: %s; the game's windows: %s\n",
                 RunCommand("xdotool getwindowfocus 2>&1 | tr '\\n' ' '").c_str(),
                 RunCommand(std::string("xdotool search --name \"^") + kGameTitle + "$\" 2>&1 | tr '\\n' ' '").c_str());
    std::fprintf(stderr, "its threads' states:\n%s\n",
                 RunCommand("for t in " + task + "*; do echo \"$(cut -d' ' -f2,3 $t/stat) $(cat $t/wchan)\"; "
                            "head -4 $t/stack; done 2>&1")
                     .c_str());
    std::fprintf(stderr, "its threads:\n%s\n",
                 RunCommand("timeout 120 gdb -p " + std::to_string(pid) +
                            " -batch -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(Thread|#)'")
                     .c_str());
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool RunShown(const Picture& p)
{
    return p.WhiteIn(250, 70, 450, 130) == 0 && p.WhiteIn(0, 0, 200, 30) == 0 && p.WhiteIn(380, 130, 420, 170) > 0;
}

bool TallyShown(const Picture& p)
{
    for (int y : {150, 300, 450}) {
        Rgb c = p.At(780, y);
        if (c.r > 8 || c.g > 8 || c.b > 8) return false;
    }
    return true;
}

namespace {

constexpr int kPlayerX = 100;   // where every run starts the player

// The desert behind the ground line: warm, red over green over blue. What
// is not is an object (a cactus, a rock, a wheel or the crates of a pair)
bool Sand(Rgb p) { return p.r >= 120 && p.r - p.b >= 60 && p.g - p.b >= 35 && p.r - p.g >= 18; }

struct Ahead {
    int left = -1;   // the nearest object's left ink edge in front of the player, -1 for none
    bool pair = false;
    bool wheel = false;
    // Why one jump or duck may not clear this object and the one beside
    // it, or null when nothing is that close
    const char* crowded = nullptr;
};

// Columns of the ground lane that hold a few pixels of something not sand
bool ObjectIn(const Picture& p, int x, int y0, int y1)
{
    int odd = 0;
    for (int y = y0; y < y1; y += 2) odd += !Sand(p.At(x, y));
    return odd >= 3;
}

// The wheel is the one object with brown in it (its spokes): the cactus is
// green, the rock grey
bool Wheel(const Picture& p, int left)
{
    int ink = 0, brown = 0;
    for (int y = 520; y < 580; ++y)
        for (int x = left; x < left + 34 && x < 800; ++x) {
            Rgb c = p.At(x, y);
            if (Sand(c)) continue;
            ++ink;
            const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
            brown += c.r > c.g && c.g > c.b && hi - lo >= 30;
        }
    // A wheel shows a quarter to nearly half brown, whatever its turn; the
    // others none
    return ink > 0 && brown * 8 >= ink;
}

// A wheel's spokes: a brown whose green is some 0.68 of its red and blue
// some 0.37, where the sand has 0.78 and 0.43 and its lighter bands 0.71
// and 0.32. No other object shows it in the rows below a pair's lower
// crate (its planks end above them), the player only behind x = 140.
bool Spoke(Rgb c)
{
    return c.r >= 100 && c.r > c.g && c.g > c.b && (c.r - c.g) * 100 >= 30 * c.r && c.b * 100 >= 34 * c.r &&
           2 * c.b < c.r;
}

bool WheelBetween(const Picture& p, int x0, int x1)
{
    int spokes = 0;
    for (int x = std::max(x0, kPlayerX + 40); x < std::min(x1, 800); ++x)
        for (int y = 552; y < 584; ++y) spokes += Spoke(p.At(x, y));
    return spokes >= 8;
}

// A cactus anywhere in these columns, even behind a wheel
bool CactusBetween(const Picture& p, int x0, int x1)
{
    for (int x = x0; x < std::min(x1, 800); ++x)
        for (int y = 520; y < 584; y += 2) {
            Rgb c = p.At(x, y);
            if (c.g > c.r + 20 && c.g > c.b + 20) return true;
        }
    return false;
}

bool InkBetween(const Picture& p, int x0, int x1, int y0, int y1)
{
    for (int x = x0; x < std::min(x1, 800); ++x)
        if (ObjectIn(p, x, y0, y1)) return true;
    return false;
}

// The wheel rolls 6 px a frame, the others 4, so a wheel dealt soon after
// another object catches up with it, often right at the player. Measured
// against the run's own code over thousands of dice, these are the
// meetings one jump or duck may not clear, each as seen when the nearer
// object's key is due (widths from its left edge):
const char* Crowded(const Picture& p, const Ahead& a)
{
    if (a.pair) {
        // The lower crate's foot is 30 px above the ground line: under it
        // is room for a wheel, which catches up while the player ducks
        if (InkBetween(p, a.left, a.left + 40, 556, 576) || WheelBetween(p, kPlayerX + 40, a.left + 200))
            return "a wheel catching up under the pair";
        return nullptr;
    }
    // A jump with a pair this close behind lands in the pair
    if (InkBetween(p, a.left, a.left + 120, 476, 510)) return "a pair close behind";
    // Jumped as early as a wheel allows, a single beside it is still too far
    if (a.wheel && (InkBetween(p, a.left + 38, a.left + 100, 556, 576) || CactusBetween(p, a.left, a.left + 100)))
        return "a single beside the wheel";
    // Within 60 px one jump clears both; further back the wheel comes while
    // the player is in the air, or too soon after he lands
    if (!a.wheel && WheelBetween(p, a.left + 60, a.left + 290)) return "a wheel catching up with it";
    return nullptr;
}

Ahead LookAhead(const Picture& p)
{
    Ahead a;
    for (int x = kPlayerX + 40; x < 800 && a.left < 0; ++x)
        if (ObjectIn(p, x, 530, 570)) a.left = x;
    if (a.left < 0) return a;
    // A pair's upper crate hangs over its lower one, whose foot is 30 px
    // above the ground line; a wheel or a single reaches down to it
    a.pair = InkBetween(p, a.left, a.left + 36, 476, 510);
    if (!a.pair) a.wheel = Wheel(p, a.left);
    a.crowded = Crowded(p, a);
    return a;
}

// The upper crate of a pair shows in the rows above the player's head,
// where nothing else is drawn: once none of it lies ahead of the player's
// back edge the pair is behind, and letting go of the duck is safe
bool PairBehind(const Picture& p)
{
    for (int x = kPlayerX - 16; x < kPlayerX + 40; ++x)
        if (ObjectIn(p, x, 476, 510)) return false;
    return true;
}

// One xdotool for a run's keys, fed a command a line: a key sent by a new
// process each time comes some tens of milliseconds after the look that
// called for it, and far later while other tests load the machine, when
// the game may well have drawn a dozen frames in between. Closing it waits
// for every key sent to be pressed or let go.
class KeyPipe {
public:
    KeyPipe()
    {
        // A pipe whose reader died must not end the test
        std::signal(SIGPIPE, SIG_IGN);
        pipe_ = popen("xdotool -", "w");
    }
    ~KeyPipe() { Close(); }
    KeyPipe(const KeyPipe&) = delete;
    KeyPipe& operator=(const KeyPipe&) = delete;

    void Send(const char* command, const char* key)
    {
        if (pipe_ && std::fprintf(pipe_, "%s %s\n", command, key) > 0 && std::fflush(pipe_) == 0) return;
        RunCommand(std::string("xdotool ") + command + " " + key);
    }

    void Close()
    {
        if (pipe_) pclose(pipe_);
        pipe_ = nullptr;
    }

private:
    FILE* pipe_ = nullptr;
};

// One look at the scene and what it calls for. Every wait here is on the
// picture, never on a count of looks or of wall time: a busy machine lets
// the picture fall many frames behind a look, and an object that follows
// close behind another would meet a player still holding the last duck,
// or one that pressed for its jump while still in the air.
struct Dodger {
    int met = 0;
    int crowdedMet = -1;   // the count of objects met when the last crowded one was
    bool ducking = false, jumping = false;   // Down or Up held
    int acted = -1;   // where the object last jumped or ducked was last seen, while it is still ahead
    // Frames seen, told by the sun's turning rays, and the one in which
    // Down was last let go
    int frames = 0, downLetGo = -2;
    std::uint64_t sun = 0;
    KeyPipe keys;

    // A run ended by the crowded object or the one beside it, which the
    // player meets next
    bool Unwinnable() const { return crowdedMet > 0 && crowdedMet >= met - 1; }

    void CountFrame(const Picture& shot)
    {
        std::uint64_t sum = 0;
        for (int y = 0; y < 120; y += 3)
            for (int x = 640; x < 760; x += 3) {
                Rgb c = shot.At(x, y);
                sum = sum * 1099511628211ull + std::uint64_t(c.r << 16 | c.g << 8 | c.b);
            }
        if (sum != sun) ++frames;
        sun = sum;
    }

    // The object dodged is followed as it moves left till it is out of
    // sight; the one behind it stays well to the right of it. A wheel's
    // edge wavers by a few pixels as it turns and bounces
    bool StillAhead(const Ahead& a) const { return acted >= 0 && a.left >= 0 && a.left <= acted + 12; }

    void Look(const Picture& shot)
    {
        CountFrame(shot);
        Ahead a = LookAhead(shot);
        if (StillAhead(a)) {
            acted = a.left;
            return;
        }
        acted = -1;
        // Up stays held till the object is by: pressed in the air, it
        // jumps on landing
        if (jumping) Release("Up", jumping);
        if (ducking && PairBehind(shot)) Release("Down", ducking);
        // A pair still over the ducking player comes first: standing up for
        // the next object would meet it
        if (ducking || a.left < 0) return;
        const int centre = a.left + 18 - kPlayerX;
        // Each as soon as it is safe: what the look shows is already some
        // frames old when the key arrives, so the widest window is the one
        // that opens earliest. With the object's centre this far ahead when
        // the key arrives, a duck clears a pair from 122 px down to 22 px, a
        // jump a cactus from 99 to 43, a rock from 94 to 34, and the wheel,
        // which rolls half as fast again, from 158 to 66 whatever its bounce
        // A duck ends after a while even with Down held, and another needs
        // a frame with Down up: two frames seen after the key went up make
        // sure the game read one
        if (a.pair && centre <= 116 && frames >= downLetGo + 2) Duck(a, centre);
        else if (a.wheel && centre <= 150) Jump(a, centre, "a wheel");
        else if (!a.pair && !a.wheel && centre <= 92) Jump(a, centre, "an object");
    }
    void Duck(const Ahead& a, int centre)
    {
        std::printf("a pair %d px ahead: duck\n", centre);
        Press("Down", ducking, a);
    }
    void Jump(const Ahead& a, int centre, const char* what)
    {
        std::printf("%s %d px ahead: jump\n", what, centre);
        Press("Up", jumping, a);
    }
    void Press(const char* key, bool& held, const Ahead& a)
    {
        keys.Send("keydown", key);
        held = true;
        acted = a.left;
        ++met;
        if (a.crowded) {
            std::printf("%s: one jump or duck may not clear both\n", a.crowded);
            crowdedMet = met;
        }
    }
    void Release(const char* key, bool& held)
    {
        keys.Send("keyup", key);
        held = false;
        if (std::string(key) == "Down") downLetGo = frames;
    }
    // Every key let go before any other input follows
    void Finish()
    {
        if (jumping) Release("Up", jumping);
        if (ducking) Release("Down", ducking);
        keys.Close();
    }
    bool Done() const { return met > 0 && acted < 0 && !ducking && !jumping; }
};

} // namespace

RunPlayed PlayRun(GameWindow& game, int objects)
{
    Dodger dodger;
    bool ended = false;
    Picture shot;
    // A slow machine shows an object every few seconds of wall time. A hit
    // during a long jump or duck can hide the tally from the reader, so
    // the title ends the run too
    auto seesEnd = [&] { return TallyShown(shot) || TitleShown(shot); };
    WaitUntil("the run's objects met, or the run ended", [&] {
        if (!GrabPicture(game, shot)) return false;
        if (seesEnd()) return ended = true;
        dodger.Look(shot);
        return dodger.met >= objects && dodger.Done();
    }, 5 * kPatientMillis);
    // The last object counts as passed once it is a player's width behind
    if (!ended) ended = !WaitForFrames(game, 32) || (GrabPicture(game, shot) && seesEnd());
    dodger.Finish();
    std::printf("%d objects met, the run %s\n", dodger.met, ended ? "ended by itself" : "goes on");
    // While the run still shows, the tally after a hit lasts seconds, longer
    // than the press takes to follow this look: Escape on the title would
    // quit the game
    if (!ended)
        HoldKeyUntil("Escape", "the tally", [&] { return GrabPicture(game, shot) && seesEnd(); });
    return {dodger.met, ended, dodger.Unwinnable()};
}

RunPlayed PlayRunFromTitle(GameWindow& game, int objects)
{
    // Some one run in twenty meets a crowded pair of objects among its
    // first three; three such runs in a row have been seen
    constexpr int kMostRuns = 6;
    RunPlayed played;
    for (int run = 1; run <= kMostRuns; ++run) {
        RunCommand("xdotool click 1");
        if (!WaitForPicture(game, "a run after the click on the title", RunShown)) return played;
        played = PlayRun(game, objects);
        if (!(played.ended && played.unwinnable) || run == kMostRuns) break;
        std::printf("another run: the dice dealt a meeting one jump or duck may not clear\n");
        if (!WaitForTitle(game)) break;
    }
    return played;
}

} // namespace testsupport
