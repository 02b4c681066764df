// Real X input (xdotool's XTEST events) on a real window reaching the polled
// state with the game's numbers, and the platform timer.
#include <thread>

#include <gtest/gtest.h>

#include "engine/input/event.h"
#include "engine/input/hook.h"
#include "engine/input/input.h"
#include "engine/input/system_driver.h"
#include "engine/input/timer.h"
#include "tests/support/display.h"
#include "tests/support/game_window.h"
#include "tests/support/process.h"
#include "tests/support/x11_close.h"
#include "tests/support/xvfb.h"

using namespace engine;
using testsupport::RunCommand;

namespace {

// Set as the application title before the display opens, then used to find the window: by id for
// xdotool and again in the close test to check the window is still there.
const char* kTitle = "input test window";

// Polls until the condition holds; false after a deadline only a fault (or
// an event that never comes) reaches
template <typename Condition>
bool PollUntil(Condition condition, int timeoutMillis = testsupport::kPatientMillis)
{
    // The difference is taken in unsigned 32-bit arithmetic, so the deadline still works if the
    // millisecond counter wraps between start and now.
    std::uint32_t start = platform::SystemMillis();
    do {
        PollSystem();
        if (condition()) return true;
        // Each pass pumps the platform events first and then tests, so a condition met by the last
        // pump ends the wait without a further sleep.
        platform::SleepMillis(5);
    } while (platform::SystemMillis() - start < std::uint32_t(timeoutMillis));
    return false;
}

// One display and one window serve every case: SetUpTestSuite opens them once, window_ keeps the
// window id xdotool needs, and TearDownTestSuite closes the graphics after the last case.
class PlatformInput : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        platform::SetAppTitle(kTitle);
        ASSERT_TRUE(testsupport::OpenTestDisplay(testsupport::DriverKind::GL, 800, 600));
        // WaitForWindow gives an empty string if no window with that title shows up within 5000
        // ms.
        window_ = testsupport::WaitForWindow(kTitle, 5000);
        ASSERT_FALSE(window_.empty());
        // XTEST key events go to the focused window, so the test window takes focus first; --sync
        // makes xdotool wait until the focus has changed.
        RunCommand("xdotool windowfocus --sync " + window_);
        // The focus change arrives as events: take them before the first case
        PollUntil([] { return false; }, 200);
    }
    static void TearDownTestSuite() { CloseGraphics(); }
    // Pending events are pumped into the polled state before flushing, so presses, hits and typed
    // text left by the previous case cannot count in this one.
    void SetUp() override
    {
        PollSystem();
        FlushInput();
        FlushMouse();
    }
    static void X(const std::string& args) { RunCommand("xdotool " + args); }

    static inline std::string window_;
};

TEST_F(PlatformInput, KeysArriveWithTheGamesNumbers)
{
    const struct {
        const char* xkey;
        int code;
    } cases[] = {
        {"w", KEY_W}, {"a", KEY_A}, {"s", KEY_S}, {"d", KEY_D}, {"Up", KEY_UP}, {"Down", KEY_DOWN},
        {"Left", KEY_LEFT}, {"Right", KEY_RIGHT}, {"Escape", KEY_ESCAPE}, {"BackSpace", KEY_BACKSPACE},
        {"F1", KEY_F1}, {"F2", KEY_F2}, {"F3", KEY_F3}, {"5", KEY_0 + 5}, {"Return", KEY_ENTER},
        {"Shift_L", KEY_LSHIFT}, {"Shift_R", KEY_RSHIFT}, {"Control_L", KEY_LCONTROL},
        {"Control_R", KEY_RCONTROL}, {"Alt_L", KEY_LALT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xkey);
        X(std::string("keydown ") + c.xkey);
        // Waiting on the polled state rather than sleeping tolerates any delay in the X server; a
        // miss fails only after the patient deadline.
        EXPECT_TRUE(PollUntil([&] { return KeyIsDown(c.code) == 1; }));
        X(std::string("keyup ") + c.xkey);
        EXPECT_TRUE(PollUntil([&] { return KeyIsDown(c.code) == 0; }));
        // Between SetUp's flush and here the key went down once, so exactly one hit is expected.
        EXPECT_EQ(TakeKeyHits(c.code), 1);
    }
}

// The X server's NumLock, as xset reports it
bool NumLockOn() { return RunCommand("xset q").find("Num Lock:    on") != std::string::npos; }

TEST_F(PlatformInput, TheKeypadIsACursorBlockWithNumLockOffAndDigitsWithItOn)
{
    const struct {
        const char* xkey;   // the keypad key's symbol with NumLock off
        // cursor is the code expected with NumLock off, digit the code expected with it on.
        int cursor, digit;
    } cases[] = {
        {"KP_Up", KEY_UP, 104}, {"KP_Down", KEY_DOWN, 98}, {"KP_Left", KEY_LEFT, 100},
        {"KP_Right", KEY_RIGHT, 102}, {"KP_Home", 36, 103}, {"KP_End", 35, 97}, {"KP_Prior", 33, 105},
        {"KP_Next", 34, 99}, {"KP_Insert", 45, 96}, {"KP_Delete", 46, 110},
    };
    // NumLock is forced off first, whatever state the X server started in, so the first pass tests
    // the cursor codes.
    if (NumLockOn()) X("key Num_Lock");
    ASSERT_FALSE(NumLockOn());
    for (bool numLock : {false, true}) {
        if (numLock) {
            X("key Num_Lock");
            ASSERT_TRUE(NumLockOn());
        }
        for (const auto& c : cases) {
            int code = numLock ? c.digit : c.cursor;
            SCOPED_TRACE(std::string(c.xkey) + (numLock ? " with NumLock" : ""));
            X(std::string("keydown ") + c.xkey);
            EXPECT_TRUE(PollUntil([&] { return KeyIsDown(code) == 1; }));
            X(std::string("keyup ") + c.xkey);
            EXPECT_TRUE(PollUntil([&] { return KeyIsDown(code) == 0; }));
            EXPECT_EQ(TakeKeyHits(code), 1);
        }
    }
    // NumLock is switched back off so later cases start in the same state as this one did.
    X("key Num_Lock");
    EXPECT_FALSE(NumLockOn());
}

TEST_F(PlatformInput, TypedTextAndControlKeysFillTheCharacterQueue)
{
    // The 20 ms delay between characters gives each keystroke its own events.
    X("type --delay 20 'Hi 5!'");
    X("key BackSpace Tab Return Escape");
    std::vector<int> typed;
    // Each poll drains the whole typed queue; five typed characters plus four control keys make
    // the nine expected.
    PollUntil([&] {
        while (int ch = PopTypedChar()) typed.push_back(ch);
        return typed.size() >= 9;
    });
    // The control keys come through the same queue as their character codes: 8, 9, 13 and 27.
    EXPECT_EQ(typed, (std::vector<int>{'H', 'i', ' ', '5', '!', 8, 9, 13, 27}));
    EXPECT_EQ(TakeKeyHits(KEY_BACKSPACE), 1);
}

TEST_F(PlatformInput, ButtonsPositionAndWheel)
{
    // With --window the coordinates are relative to the test window, and the polled position is
    // expected in those same coordinates.
    X("mousemove --window " + window_ + " 100 50");
    EXPECT_TRUE(PollUntil([] { return MousePosX() == 100 && MousePosY() == 50; }))
        << MousePosX() << "," << MousePosY();
    const struct {
        int xbutton, button;
    } buttons[] = {{1, MOUSE_LEFT}, {3, MOUSE_RIGHT}, {2, MOUSE_MIDDLE}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.xbutton);
        X("mousedown " + std::to_string(b.xbutton));
        EXPECT_TRUE(PollUntil([&] { return MouseIsDown(b.button) == 1; }));
        X("mouseup " + std::to_string(b.xbutton));
        EXPECT_TRUE(PollUntil([&] { return MouseIsDown(b.button) == 0; }));
        EXPECT_EQ(TakeMouseHits(b.button), 1);
    }
    // X buttons 4 and 5 are wheel steps: one click of 4 raises the wheel by one, and one click of
    // 5 brings it back.
    int z = MousePosZ();
    X("click 4");
    EXPECT_TRUE(PollUntil([&] { return MousePosZ() == z + 1; }));
    X("click 5");
    EXPECT_TRUE(PollUntil([&] { return MousePosZ() == z; }));
}

// Hooks are plain function pointers that cannot capture anything, so what the hook sees is kept in
// globals.
TEvent gLast;
void* RememberKeyDown(int, void* data, void*)
{
    const TEvent* e = static_cast<const TEvent*>(data);
    // Only the keydown of A is kept, so the keydowns of Control and Shift before it do not
    // overwrite it.
    if (e->id == EVENT_KEYDOWN && e->data == KEY_A) gLast = *e;
    return data;
}

TEST_F(PlatformInput, EveryEventCarriesTheModifiers)
{
    AddHook(EmitEventHook(), RememberKeyDown, nullptr);
    gLast = TEvent{};
    X("keydown Control_L keydown Shift_L key a keyup Shift_L keyup Control_L");
    PollUntil([] { return gLast.id == EVENT_KEYDOWN; });
    RemoveHook(EmitEventHook(), RememberKeyDown, nullptr);
    EXPECT_EQ(gLast.mods & (MODIFIER_SHIFT | MODIFIER_CONTROL), MODIFIER_SHIFT | MODIFIER_CONTROL);
    EXPECT_EQ(gLast.mods & MODIFIER_OPTION, 0);
}

TEST_F(PlatformInput, CloseButtonAndAltF4OnlyRaiseTheCloseRequest)
{
    // Any close request left over is taken first, so it cannot satisfy the waits below.
    AppTerminate();
    ASSERT_TRUE(testsupport::SendCloseRequest(window_));
    EXPECT_TRUE(PollUntil([] { return gInput.terminate == 1; }));
    EXPECT_EQ(AppTerminate(), 1);
    // Alt+F4 must take the same path as the close button: it raises the request and nothing more.
    X("key alt+F4");
    EXPECT_TRUE(PollUntil([] { return gInput.terminate == 1; }));
    EXPECT_EQ(AppTerminate(), 1);
    // The window stays
    EXPECT_FALSE(testsupport::WaitForWindow(kTitle, 100).empty());
}

// gDepth counts how deep the hook is nested at the moment; gDeepest is the deepest level it has
// reached.
int gDepth = 0, gDeepest = 0;
void* PollFromInsideTheHook(int, void* data, void*)
{
    ++gDepth;
    gDeepest = std::max(gDeepest, gDepth);
    // Queries poll first; inside the pump that must do nothing
    KeyIsDown(KEY_W);
    PollSystem();
    --gDepth;
    return data;
}

TEST_F(PlatformInput, AQueryFromAnEventHandlerDoesNotReenterThePump)
{
    AddHook(EmitEventHook(), PollFromInsideTheHook, nullptr);
    gDeepest = 0;
    X("key w key a key s");
    // Once the hook has run, a short sleep and a further poll let the remaining keys go through it
    // too.
    PollUntil([] { return gDeepest > 0; });
    platform::SleepMillis(50);
    PollSystem();
    RemoveHook(EmitEventHook(), PollFromInsideTheHook, nullptr);
    // Any reentry of the pump from inside the hook would have raised the deepest level above one.
    EXPECT_EQ(gDeepest, 1);
}

// gTicks holds each tick event's data in arrival order; gTickThread holds the thread that
// delivered the tick.
std::vector<int> gTicks;
std::thread::id gTickThread;
void* RememberTick(int, void* data, void*)
{
    const TEvent* e = static_cast<const TEvent*>(data);
    if (e->id == EVENT_TIMERTICK) {
        gTicks.push_back(e->data);
        gTickThread = std::this_thread::get_id();
    }
    return data;
}

TEST_F(PlatformInput, TimerTicksArriveOnlyInsidePollInOrderOnTheMainThread)
{
    gTicks.clear();
    AddHook(EmitEventHook(), RememberTick, nullptr);
    std::shared_ptr<TTimer> timer = TTimer::Create(120);
    // Create returns null when it cannot start a timer.
    ASSERT_NE(timer, nullptr);
    // No poll happens during this sleep, so any tick that reached the hook now would have come
    // from another thread.
    platform::SleepMillis(200);
    // Nothing reaches the program between polls
    EXPECT_TRUE(gTicks.empty());
    EXPECT_EQ(timer->Ticks(), 0);
    EXPECT_TRUE(PollUntil([&] { return timer->Ticks() >= 15; }));
    EXPECT_EQ(gTickThread, std::this_thread::get_id());
    // The tick data count up from 1 with none skipped or repeated.
    for (std::size_t i = 0; i < gTicks.size(); ++i) ASSERT_EQ(gTicks[i], int(i) + 1);
    EXPECT_EQ(int(gTicks.size()), timer->Ticks());

    EXPECT_GE(timer->Wait(), 1);
    // Ticks posted before the timer stopped are ignored
    platform::SleepMillis(50);
    // Ticks are read before Stop, so a poll after Stop must not add the ticks already queued.
    int ticks = timer->Ticks();
    timer->Stop();
    PollSystem();
    EXPECT_EQ(timer->Ticks(), ticks);
    RemoveHook(EmitEventHook(), RememberTick, nullptr);
}

TEST_F(PlatformInput, AtMostSixteenTimersRun)
{
    std::vector<std::shared_ptr<TTimer>> timers;
    for (int i = 0; i < 16; ++i) {
        timers.push_back(TTimer::Create(10));
        ASSERT_NE(timers.back(), nullptr) << i;
    }
    // A seventeenth timer is refused while sixteen are running.
    EXPECT_EQ(TTimer::Create(10), nullptr);
    timers[0]->Stop();
    // A running timer keeps itself alive until stopped
    timers[0] = TTimer::Create(10);
    EXPECT_NE(timers[0], nullptr);
    // Each timer is stopped here; otherwise it would go on running into the cases that follow.
    for (auto& t : timers)
        if (t) t->Stop();
}

} // namespace
