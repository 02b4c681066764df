/*
 * Wraps platform windows as graphics objects. A driver opens each window through the platform open
 * function it was built with. It hands back a TWindowGraphics that holds the window and the
 * request it came from. Selecting that object makes its context current, and Flip presents into
 * it.
 */
#include "engine/display/window_graphics.h"

#include "engine/display/display.h"
#include "engine/platform/renderer2d.h"

namespace engine {

TWindowGraphics::TWindowGraphics(TGraphicsDriver* driver, platform::TWindow* window,
                                 const platform::WindowRequest& request)
    : driver_(driver), window_(window), request_(request)
{
}

// Destruction closes the window too, so dropping the last reference without calling Close still
// releases it.
TWindowGraphics::~TWindowGraphics() { Close(); }

void TWindowGraphics::GetSettings(int& width, int& height, int& depth, int& hertz, int& flags)
{
    // The settings are the ones requested, not what the platform actually granted.
    width = request_.width;
    height = request_.height;
    depth = request_.depth;
    hertz = request_.hertz;
    flags = request_.flags;
}

void TWindowGraphics::Close()
{
    platform::CloseWindow(window_);
    window_ = nullptr;
}

std::vector<TGraphicsMode> TWindowGraphicsDriver::GraphicsModes()
{
    std::vector<TGraphicsMode> modes;
    for (const platform::DisplayMode& m : platform::DisplayModes())
        if (m.depth >= 16) modes.push_back({m.width, m.height, m.depth, m.hertz});
    return modes;
}

std::shared_ptr<TGraphics> TWindowGraphicsDriver::CreateGraphics(int width, int height, int depth, int hertz,
                                                                int flags)
{
    platform::WindowRequest request{width, height, depth, hertz, flags};
    std::string error;
    platform::TWindow* window = open_(request, error);
    if (!window) {
        // The platform's message becomes the graphics error, and the caller gets null.
        SetGraphicsError(error);
        return nullptr;
    }
    // A new context or renderer: the next flip sets its retrace wait
    lastSync_ = -1;
    return std::make_shared<TWindowGraphics>(this, window, request);
}

void TWindowGraphicsDriver::SetGraphics(std::shared_ptr<TGraphics> graphics)
{
    // A graphics object of another type, or null, leaves no current window, and Flip then does
    // nothing.
    current_ = std::dynamic_pointer_cast<TWindowGraphics>(graphics);
    if (current_) platform::MakeContextCurrent(current_->Window());
}

void TWindowGraphicsDriver::Flip(int sync)
{
    if (!current_ || !current_->Window()) return;
    int interval = sync ? 1 : 0;
    // The platform call is made only when the interval changes; any nonzero sync, such as 2,
    // counts as interval 1.
    if (interval != lastSync_) {
        platform::SetSwapInterval(current_->Window(), interval);
        lastSync_ = interval;
    }
    platform::Present(current_->Window());
}

TWindowGraphicsDriver& GLGraphicsDriver()
{
    // Each driver is built on its first call and shared after that.
    static TWindowGraphicsDriver driver(platform::OpenGLWindow);
    return driver;
}

TWindowGraphicsDriver& RendererGraphicsDriver()
{
    static TWindowGraphicsDriver driver(platform::OpenRendererWindow);
    return driver;
}

} // namespace engine
