/*
 * Carries a run through three phases, one step per FrameDone call: warming up, counting inside the
 * window, and over. The opening reading and frame count are kept, and the closing frame turns
 * their differences into the figures that ResultLine formats. Exclude adds up bookkeeping CPU only
 * while the window is open. TSleepLimiter keeps an absolute 60 Hz schedule of its own.
 */
#include "bench/frame_window.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bench {

namespace {

double Seconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void Mark(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

TCpuClocks ReadClocks()
{
    return {Seconds(CLOCK_MONOTONIC), Seconds(CLOCK_THREAD_CPUTIME_ID), Seconds(CLOCK_PROCESS_CPUTIME_ID)};
}

TFrameWindow::TFrameWindow(double warmSeconds, double windowSeconds) : warm_(warmSeconds), length_(windowSeconds) {}

bool TFrameWindow::FrameDone()
{
    ++frames_;
    TCpuClocks now = ReadClocks();
    // The warm-up is timed from the first presented frame, not from construction.
    if (start_ < 0) start_ = now.wall;
    if (phase_ == 0 && now.wall - start_ >= warm_) {
        opened_ = ReadClocks();
        framesAtOpen_ = frames_;
        excluded_ = 0;
        phase_ = 1;
        Mark("MARK0");
    } else if (phase_ == 1 && now.wall - opened_.wall >= length_) {
        Mark("MARK1");
        // The frame that opened the window is not counted and the closing one is. For example,
        // opening at frame 61 and closing at frame 661 gives 600 frames.
        figures_.frames = frames_ - framesAtOpen_;
        figures_.wall = now.wall - opened_.wall;
        // The excluded seconds are subtracted from the process figure too, because the main
        // thread's CPU is part of the process's.
        figures_.threadCpu = now.thread - opened_.thread - excluded_;
        figures_.processCpu = now.process - opened_.process - excluded_;
        phase_ = 2;
    }
    return phase_ != 2;
}

void TFrameWindow::Exclude(double threadSeconds)
{
    if (phase_ == 1) excluded_ += threadSeconds;
}

std::string TFrameWindow::ResultLine(const std::string& tag) const
{
    const TWindowFigures& f = figures_;
    char line[512];
    std::snprintf(line, sizeof line,
                  "RESULT %s frames=%ld wall=%.3f fps=%.2f cpu_s=%.3f cpu_ms_per_frame=%.3f cpu_pct=%.1f "
                  "main_ms_per_frame=%.3f main_pct=%.1f",
                  tag.c_str(), f.frames, f.wall, f.Fps(), f.processCpu, f.ProcessMillisPerFrame(),
                  100.0 * f.processCpu / f.wall, f.ThreadMillisPerFrame(), 100.0 * f.threadCpu / f.wall);
    return line;
}

void TSleepLimiter::Pace()
{
    double now = Seconds(CLOCK_MONOTONIC);
    // The first call starts the schedule at now, so its deadline falls one sixtieth of a second
    // later.
    if (next_ < 0) next_ = now;
    next_ += 1.0 / 60.0;
    double wait = next_ - Seconds(CLOCK_MONOTONIC);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    else if (wait < -0.1) next_ = Seconds(CLOCK_MONOTONIC);
}

double EnvNumber(const char* name, double fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

std::string EnvText(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

} // namespace bench
