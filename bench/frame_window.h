// The measuring window the frame benchmarks share, and the sleep limiter
// of the side-by-side scene. A run warms up for a while, then counts
// presented frames and CPU over a window of fixed wall time: the main
// thread's own clock and the whole process's (every driver thread too).
// "MARK0" and "MARK1" go to stdout, flushed, as the window opens and
// closes, so a script outside can read /proc at the same moments, and one
// "RESULT" line follows with the figures.
#pragma once
#include <string>

namespace bench {

struct TCpuClocks {
    double wall = 0;      // seconds, monotonic
    double thread = 0;    // CPU seconds of the calling thread
    double process = 0;   // CPU seconds of every thread of the process
};
TCpuClocks ReadClocks();

struct TWindowFigures {
    long frames = 0;
    double wall = 0;
    double threadCpu = 0, processCpu = 0;
    double Fps() const { return frames / wall; }
    double ThreadMillisPerFrame() const { return 1000.0 * threadCpu / double(frames); }
    double ProcessMillisPerFrame() const { return 1000.0 * processCpu / double(frames); }
};

class TFrameWindow {
public:
    TFrameWindow(double warmSeconds, double windowSeconds);
    // Once per presented frame, from the main thread; false when the window
    // has closed
    bool FrameDone();
    // CPU the main thread spent on the benchmark's own bookkeeping, kept out
    // of both figures
    void Exclude(double threadSeconds);
    const TWindowFigures& Figures() const { return figures_; }
    // One line: the tag, frames, wall, fps, whole-process and main-thread CPU
    std::string ResultLine(const std::string& tag) const;

private:
    double warm_, length_;
    double start_ = -1;
    TCpuClocks opened_;
    long frames_ = 0, framesAtOpen_ = 0;
    int phase_ = 0;   // 0 warming up, 1 in the window, 2 over
    double excluded_ = 0;
    TWindowFigures figures_;
};

// An absolute-deadline sleep to 60 frames a second; a frame more than a
// tenth of a second late starts the schedule again from now
class TSleepLimiter {
public:
    void Pace();

private:
    double next_ = -1;
};

// A number from the environment, or the fallback when it is unset or empty
double EnvNumber(const char* name, double fallback);
std::string EnvText(const char* name, const std::string& fallback);

} // namespace bench
