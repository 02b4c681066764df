/*
 * Keeps each image's frames as pixmaps and turns them into back-end frames only when they are
 * drawn. Frame stamps each upload with the graphics generation it was made in, so after a new
 * display every frame uploads again. Lock for writing and SetPixmap drop a frame's upload, and a
 * static image of two or more frames goes up as one sheet where the driver allows it. The free
 * functions load and create images with the global mask colour and flags, and draw them through
 * the current canvas, offset by its origin and the image's handle.
 */
#include "engine/draw/image.h"

#include <cmath>

#include "engine/display/display.h"
#include "engine/draw/mask.h"
#include "engine/draw/pixmap_loader.h"

namespace engine {

namespace {

// These are the defaults that the free loading and creating functions pass on: mask colour, flags,
// and whether new images get a centred handle.
struct ImageSettings {
    int maskR = 0, maskG = 0, maskB = 0;
    int flags = IMAGE_MASKED | IMAGE_FILTERED;
    bool autoMidHandle = false;
};
ImageSettings gSettings;

// -1 stands for the current default flags.
int FlagsOrDefault(int flags) { return flags == -1 ? gSettings.flags : flags; }

void FinishLoad(TImage& image)
{
    if (gSettings.autoMidHandle) MidHandleImage(image);
}

} // namespace

std::shared_ptr<TImage> TImage::Create(int width, int height, int frames, int flags, int maskR, int maskG,
                                       int maskB)
{
    auto image = std::make_shared<TImage>();
    image->width = width;
    image->height = height;
    image->flags = flags;
    image->mask_r = maskR, image->mask_g = maskG, image->mask_b = maskB;
    // A negative frame count gives no frames. The three vectors stay the same length, and a seq of
    // 0 marks a frame that has not been uploaded.
    image->pixmaps.resize(std::size_t(std::max(frames, 0)));
    image->frames.resize(image->pixmaps.size());
    image->seqs.assign(image->pixmaps.size(), 0);
    return image;
}

std::shared_ptr<TImage> TImage::Load(const std::string& url, int flags, int maskR, int maskG, int maskB)
{
    std::shared_ptr<TPixmap> pixmap = LoadPixmap(url);
    if (!pixmap) return nullptr;
    auto image = Create(pixmap->width, pixmap->height, 1, flags, maskR, maskG, maskB);
    image->SetPixmap(0, pixmap);
    return image;
}

std::shared_ptr<TImage> TImage::LoadAnim(const std::string& url, int cellWidth, int cellHeight, int firstCell,
                                         int cellCount, int flags, int maskR, int maskG, int maskB)
{
    // Rejects sizes of 0 or less, a negative first cell and a count of 0 or less.
    if (cellWidth <= 0 || cellHeight <= 0 || firstCell < 0 || cellCount <= 0) return nullptr;
    std::shared_ptr<TPixmap> pixmap = LoadPixmap(url);
    if (!pixmap) return nullptr;
    // Partial cells at the right and bottom edges are not cells
    int across = pixmap->width / cellWidth, down = pixmap->height / cellHeight;
    // Cells are numbered row by row. On a 100 x 64 sheet of 32 x 32 cells, across is 3 and down is
    // 2, so cells 0 to 5 exist and first 4 with count 3 fails. The long long keeps the product and
    // the sum from overflowing.
    if ((long long)across * down < (long long)firstCell + cellCount) return nullptr;
    auto image = Create(cellWidth, cellHeight, cellCount, flags, maskR, maskG, maskB);
    for (int i = firstCell; i < firstCell + cellCount; ++i) {
        std::shared_ptr<TPixmap> cell =
            pixmap->Window(cellWidth * (i % across), cellHeight * (i / across), cellWidth, cellHeight);
        image->SetPixmap(i - firstCell, cell->Copy());
    }
    return image;
}

// Uploads every frame at once into one texture where the back-end keeps such
// sheets; false where it does not, or when some frame is already uploaded
bool TImage::UploadSheet(TCanvasDriver& driver)
{
    // An image drawn into changes frame by frame, each on its own
    if (FrameCount() < 2 || (flags & IMAGE_DYNAMIC)) return false;
    // A frame that is already current would be uploaded twice. Lock without writing keeps any
    // upload and gives a frame without pixels a new pixmap, so every frame has something to send.
    for (int i = 0; i < FrameCount(); ++i)
        if (seqs[i] == GraphicsGeneration() || !Lock(i, 1, 0)) return false;
    std::vector<std::shared_ptr<TImageFrame>> sheet = driver.CreateSheetFromPixmaps(pixmaps, flags);
    // Anything but one frame per picture leaves the frames untouched, and Frame then uploads them
    // one texture each.
    if (sheet.size() != frames.size()) return false;
    frames = std::move(sheet);
    seqs.assign(frames.size(), GraphicsGeneration());
    return true;
}

TImageFrame* TImage::Frame(int index)
{
    if (index < 0 || index >= FrameCount()) return nullptr;
    // A frame stamped with the current generation is reused as it is.
    if (seqs[index] == GraphicsGeneration()) return frames[index].get();
    TCanvasDriver* driver = CurrentCanvasDriver();
    // Without a driver nothing is uploaded or stamped, so a later call tries again.
    if (!driver) return nullptr;
    if (UploadSheet(*driver)) return frames[index].get();
    frames[index] = driver->CreateFrameFromPixmap(Lock(index, 1, 0), flags);
    // A failed upload stays at 0, so the next call tries again.
    seqs[index] = frames[index] ? GraphicsGeneration() : 0;
    return frames[index].get();
}

// The middle argument is not used. The pixmap is returned shared, so writes reach the image
// directly, and writing drops the upload so that the next Frame sends the new pixels.
std::shared_ptr<TPixmap> TImage::Lock(int index, int, int write)
{
    if (index < 0 || index >= FrameCount()) return nullptr;
    if (write) {
        seqs[index] = 0;
        frames[index].reset();
    }
    // Frames made by Create start without pixels and get an RGBA pixmap of the image's size on
    // their first lock.
    if (!pixmaps[index]) pixmaps[index] = TPixmap::Create(width, height, PF_RGBA8888);
    return pixmaps[index];
}

void TImage::SetPixmap(int index, std::shared_ptr<TPixmap> pixmap)
{
    if (index < 0 || index >= FrameCount()) return;
    // Pixels that carry alpha already say what is transparent
    if ((flags & IMAGE_MASKED) && pixmap && !FormatHasAlpha(pixmap->format))
        pixmap = MaskPixmap(*pixmap, mask_r, mask_g, mask_b);
    pixmaps[index] = std::move(pixmap);
    // A replaced picture must be uploaded again before it is next drawn.
    seqs[index] = 0;
    frames[index].reset();
}

void SetMaskColor(int red, int green, int blue)
{
    gSettings.maskR = red, gSettings.maskG = green, gSettings.maskB = blue;
}

void SetImageFlags(int flags)
{
    // -1 leaves the defaults unchanged.
    if (flags != -1) gSettings.flags = flags;
}

int ImageFlags() { return gSettings.flags; }
void AutoMidHandle(bool on) { gSettings.autoMidHandle = on; }

std::shared_ptr<TImage> LoadImage(const std::string& url, int flags)
{
    // The mask colour is copied into the image at load, so later SetMaskColor calls leave it
    // unchanged.
    auto image = TImage::Load(url, FlagsOrDefault(flags), gSettings.maskR, gSettings.maskG, gSettings.maskB);
    if (image) FinishLoad(*image);
    return image;
}

std::shared_ptr<TImage> LoadAnimImage(const std::string& url, int cellWidth, int cellHeight, int firstCell,
                                      int cellCount, int flags)
{
    auto image = TImage::LoadAnim(url, cellWidth, cellHeight, firstCell, cellCount, FlagsOrDefault(flags),
                                  gSettings.maskR, gSettings.maskG, gSettings.maskB);
    if (image) FinishLoad(*image);
    return image;
}

std::shared_ptr<TImage> CreateImage(int width, int height, int frames, int flags)
{
    // Images made to be drawn into are always dynamic, so they never go up as one sheet.
    auto image = TImage::Create(width, height, frames, FlagsOrDefault(flags) | IMAGE_DYNAMIC, gSettings.maskR,
                                gSettings.maskG, gSettings.maskB);
    FinishLoad(*image);
    return image;
}

// A 33 x 20 image gets the handle (16.5, 10).
void MidHandleImage(TImage& image) { SetImageHandle(image, image.width * 0.5f, image.height * 0.5f); }

void SetImageHandle(TImage& image, float x, float y)
{
    image.handle_x = x;
    image.handle_y = y;
}

void DrawImage(TImage& image, float x, float y, int frame)
{
    TCanvasGraphics* canvas = CurrentCanvas();
    if (!canvas) return;
    TImageFrame* f = image.Frame(frame);
    if (!f) return;
    // The corners are placed relative to the handle. A 32 x 32 image with a centred handle drawn
    // at (100, 50) covers 84 to 116 across and 34 to 66 down, plus the canvas origin.
    f->Draw(-image.handle_x, -image.handle_y, image.width - image.handle_x, image.height - image.handle_y,
            x + canvas->origin_x, y + canvas->origin_y);
}

void DrawImageRect(TImage& image, float x, float y, float width, float height, int frame)
{
    TCanvasGraphics* canvas = CurrentCanvas();
    if (!canvas || image.width <= 0 || image.height <= 0) return;
    TImageFrame* f = image.Frame(frame);
    if (!f) return;
    // The handle scales with the picture
    float hx = image.handle_x * width / image.width, hy = image.handle_y * height / image.height;
    f->Draw(-hx, -hy, width - hx, height - hy, x + canvas->origin_x, y + canvas->origin_y);
}

void TileImage(TImage& image, float x, float y, int frame)
{
    TCanvasGraphics* canvas = CurrentCanvas();
    if (!canvas || image.width <= 0 || image.height <= 0) return;
    TImageFrame* f = image.Frame(frame);
    if (!f) return;
    float w = float(image.width), h = float(image.height);
    float startX = x - image.handle_x + canvas->origin_x, startY = y - image.handle_y + canvas->origin_y;
    // Back up to the first column and row that reach into the viewport
    float left = float(canvas->viewport_x), top = float(canvas->viewport_y);
    // With tiles 32 wide and the viewport's left edge at 0, a start of 70 steps back ceil(70 / 32)
    // = 3 tiles to -26, whose right edge at 6 still reaches the viewport. A start of -40 gives
    // ceil(-1.25) = -1, which moves it forward to -8.
    startX -= std::ceil((startX - left) / w) * w;
    startY -= std::ceil((startY - top) / h) * h;
    // Tiles continue while their left or top edge lies before the viewport's far side. The handle
    // is already taken off the start, so each tile is drawn from its top-left corner.
    for (float ty = startY; ty < top + canvas->viewport_h; ty += h)
        for (float tx = startX; tx < left + canvas->viewport_w; tx += w) f->Draw(0, 0, w, h, tx, ty);
}

} // namespace engine
