// A drawing back-end that keeps the whole drawing state but puts nothing on
// a screen and never waits for one: the game's frames run at the speed of
// its own code, for tests that step hours of play.
#pragma once
#include <memory>
#include <vector>

#include "engine/draw/canvas.h"

namespace testsupport {

// Drawing calls return at once and change nothing; the only state kept is the graphics object made
// current and a count of flips, so a test can check that frames were presented.
class NullCanvasDriver final : public engine::TCanvasDriver {
public:
    // Offers a single mode of 800 by 600 at 32 bits and 60 Hz.
    std::vector<engine::TGraphicsMode> GraphicsModes() override { return {{800, 600, 32, 60}}; }
    std::shared_ptr<engine::TGraphics> CreateGraphics(int width, int height, int depth, int hertz, int flags) override
    {
        // The canvas graphics wraps a Display that only remembers the settings it was made with,
        // with this driver as its driver.
        return engine::TCanvasGraphics::Create(std::make_shared<Display>(this, width, height, depth, hertz, flags), this);
    }
    void SetGraphics(std::shared_ptr<engine::TGraphics> graphics) override
    {
        // A graphics object that is not a canvas one casts to null, and then the current canvas is
        // cleared, just as for a null argument.
        current_ = std::dynamic_pointer_cast<engine::TCanvasGraphics>(graphics);
        if (current_) current_->MakeCurrent();
        else engine::TCanvasGraphics::ClearCurrent();
    }
    // Presenting a frame only counts it; nothing waits for a screen refresh.
    void Flip(int) override { ++flips; }

    std::shared_ptr<engine::TImageFrame> CreateFrameFromPixmap(std::shared_ptr<engine::TPixmap>, int) override
    {
        // Each image gets a frame whose Draw does nothing; the pixmap passed in is not kept.
        return std::make_shared<Frame>();
    }
    void SetBlend(int) override {}
    void SetAlpha(float) override {}
    void SetColor(int, int, int) override {}
    void SetClsColor(int, int, int) override {}
    void SetViewport(int, int, int, int) override {}
    void SetTransform(float, float, float, float) override {}
    void SetLineWidth(float) override {}
    void Cls() override {}
    void Plot(float, float) override {}
    void DrawLine(float, float, float, float, float, float) override {}
    void DrawRect(float, float, float, float, float, float) override {}
    void DrawOval(float, float, float, float, float, float) override {}
    void DrawPoly(const std::vector<float>&, float, float, float, float) override {}
    void DrawPixmap(const engine::TPixmap&, int, int) override {}
    std::shared_ptr<engine::TPixmap> GrabPixmap(int, int, int width, int height) override
    {
        // A grab returns a new pixmap of the asked size in RGBA8888, with nothing drawn copied
        // into it.
        return engine::TPixmap::Create(width, height, engine::PF_RGBA8888);
    }

    // Counts every Flip since construction, public so a test can read it after stepping frames.
    long long flips = 0;

private:
    class Display final : public engine::TGraphics {
    public:
        Display(engine::TGraphicsDriver* driver, int width, int height, int depth, int hertz, int flags)
            : driver_(driver), width_(width), height_(height), depth_(depth), hertz_(hertz), flags_(flags)
        {
        }
        engine::TGraphicsDriver* Driver() override { return driver_; }
        void GetSettings(int& width, int& height, int& depth, int& hertz, int& flags) override
        {
            // Hands back exactly the values given at construction.
            width = width_, height = height_, depth = depth_, hertz = hertz_, flags = flags_;
        }
        void Close() override {}

    private:
        engine::TGraphicsDriver* driver_;
        int width_, height_, depth_, hertz_, flags_;
    };
    class Frame final : public engine::TImageFrame {
    public:
        void Draw(float, float, float, float, float, float) override {}
    };

    // Keeps the current canvas graphics alive for as long as it stays current.
    std::shared_ptr<engine::TCanvasGraphics> current_;
};

} // namespace testsupport
