// The one window driver under both drawing back-ends: windows and
// full-screen displays made by the platform layer, with an OpenGL context
// or with the platform's 2D renderer. The drawing drivers wrap it.
#pragma once
#include <string>

#include "engine/display/graphics.h"
#include "engine/platform/platform.h"

namespace engine {

class TWindowGraphics final : public TGraphics {
public:
    TWindowGraphics(TGraphicsDriver* driver, platform::TWindow* window, const platform::WindowRequest& request);
    ~TWindowGraphics() override;
    TGraphicsDriver* Driver() override { return driver_; }
    void GetSettings(int& width, int& height, int& depth, int& hertz, int& flags) override;
    void Close() override;

    // Null once closed
    platform::TWindow* Window() const { return window_; }
    platform::ViewRect View() const { return platform::WindowView(window_); }

private:
    TGraphicsDriver* driver_;
    platform::TWindow* window_;
    platform::WindowRequest request_;
};

class TWindowGraphicsDriver final : public TGraphicsDriver {
public:
    using OpenFunction = platform::TWindow* (*)(const platform::WindowRequest& request, std::string& error);
    explicit TWindowGraphicsDriver(OpenFunction open) : open_(open) {}

    std::vector<TGraphicsMode> GraphicsModes() override;
    std::shared_ptr<TGraphics> CreateGraphics(int width, int height, int depth, int hertz, int flags) override;
    void SetGraphics(std::shared_ptr<TGraphics> graphics) override;
    void Flip(int sync) override;

    TWindowGraphics* Current() const { return current_.get(); }

private:
    OpenFunction open_;
    std::shared_ptr<TWindowGraphics> current_;
    int lastSync_ = -1;
};

// Windows with an OpenGL context
TWindowGraphicsDriver& GLGraphicsDriver();
// Windows drawn by the platform's 2D renderer
TWindowGraphicsDriver& RendererGraphicsDriver();

} // namespace engine
