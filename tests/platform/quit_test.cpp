// Quitting while a timer still ticks: the timer thread must be gone before
// the event queue it posts to. Once, under load, a tick posted in between
// locked the queue's freed mutex and the game hung at exit (or its heap
// broke). Many quits with a timer ticking every millisecond give that
// window its chances; the sanitized build reports any touch of freed memory.
#include <gtest/gtest.h>

#include "engine/input/system_driver.h"
#include "engine/input/timer.h"
#include "engine/platform/platform.h"
#include "tests/support/game_window.h"

using namespace engine;

TEST(PlatformQuit, ATimerTickingThroughTheQuitNeitherHangsNorTouchesFreedMemory)
{
    for (int round = 0; round < 150; ++round) {
        std::string error;
        ASSERT_TRUE(platform::Startup(error)) << error;
        std::shared_ptr<TTimer> timer = TTimer::Create(1000);
        ASSERT_NE(timer, nullptr);
        // Ticks waiting in the queue, and more coming, as the queue goes
        ASSERT_TRUE(testsupport::WaitUntil("three ticks of a 1 ms timer", [&] {
            PollSystem();
            return timer->Ticks() >= 3;
        }));
        platform::SleepMillis(2);
        platform::Shutdown();
        timer->Stop();
    }
}
