// The font loader list, image fonts, and drawing and measuring text through
// the current drawing state.
#include "engine/draw/font.h"

#include <algorithm>

#include "engine/draw/batch.h"

namespace engine {

TFontLoaderList gFontLoaders;

void RegisterFontLoaders(TFontLoaderList& list)
{
    if (list.builtIn) return;
    list.builtIn = true;
    AddFontLoader(FreeTypeFontLoader(), list);
}

void AddFontLoader(std::shared_ptr<TFontLoader> loader, TFontLoaderList& list)
{
    if (loader) list.loaders.push_back(std::move(loader));
}

std::shared_ptr<TFont> LoadFont(const std::string& url, int size, int style, const TFontLoaderList& list)
{
    for (const auto& loader : list.loaders)
        if (std::shared_ptr<TFont> font = loader->LoadFont(url, size, style)) return font;
    return nullptr;
}

void TImageGlyph::GetRect(int& x, int& y, int& w, int& h) const
{
    x = _x, y = _y, w = _w, h = _h;
}

std::shared_ptr<TImageFont> TImageFont::Load(const std::string& url, int size, int style,
                                             const TFontLoaderList& list)
{
    std::shared_ptr<TFont> source = LoadFont(url, size, style, list);
    if (!source) return nullptr;
    auto font = std::make_shared<TImageFont>();
    font->_src_font = source;
    font->_glyphs.resize(std::size_t(std::max(source->CountGlyphs(), 0)));
    font->_imageFlags = (style & FONT_SMOOTH) ? IMAGE_FILTERED | IMAGE_MIPMAPPED : 0;
    return font;
}

int TImageFont::Style() { return _src_font ? _src_font->Style() : 0; }
int TImageFont::Height() { return _src_font ? _src_font->Height() : 16; }

int TImageFont::CharToGlyph(int ch)
{
    if (_src_font) return _src_font->CharToGlyph(ch);
    return ch >= 32 && ch < 128 ? ch - 32 : -1;
}

// The image keeps its own copy of the coverage, uploaded as white with the
// coverage as alpha, so text takes the drawing colour
TImageGlyph* TImageFont::LoadGlyph(int index)
{
    if (index < 0 || index >= CountGlyphs()) return nullptr;
    if (_glyphs[index]) return _glyphs[index].get();
    auto glyph = std::make_shared<TImageGlyph>();
    std::shared_ptr<TGlyph> source = _src_font ? _src_font->LoadGlyph(index) : nullptr;
    if (source) {
        glyph->_advance = source->Advance();
        source->GetRect(glyph->_x, glyph->_y, glyph->_w, glyph->_h);
        if (std::shared_ptr<TPixmap> pixels = source->Pixels()) {
            glyph->_image = TImage::Create(pixels->width, pixels->height, 1, _imageFlags, 0, 0, 0);
            glyph->_image->SetPixmap(0, pixels->Copy());
        }
    }
    _glyphs[index] = glyph;
    return glyph.get();
}

namespace {

// Wide enough for a line of large glyphs; it grows downward to the limit
constexpr int kPageWidth = 512, kPageFirstHeight = 64, kPageMostHeight = 2048;

} // namespace

// Shelves left to right, a new one under the tallest glyph of the last;
// the picture doubles its height when a shelf does not fit
bool TImageFont::PlaceOnPage(TImageGlyph& glyph)
{
    std::shared_ptr<TPixmap> pixels = glyph._image ? glyph._image->Lock(0, 1, 0) : nullptr;
    if (!pixels || pixels->width > kPageWidth) return false;
    TGlyphPage& p = _page;
    if (p.shelfX + pixels->width > kPageWidth) p.shelfY += p.shelfHeight, p.shelfX = 0, p.shelfHeight = 0;
    const int bottom = p.shelfY + pixels->height;
    int height = p.pixels ? p.pixels->height : kPageFirstHeight;
    while (height < bottom) height *= 2;
    if (height > kPageMostHeight) return false;
    if (!p.pixels || p.pixels->height != height) {
        std::shared_ptr<TPixmap> grown = TPixmap::Create(kPageWidth, height, PF_RGBA8888);
        if (!grown) return false;
        if (p.pixels) grown->Paste(*p.pixels, 0, 0);
        p.pixels = grown;
        p.image.reset();
    }
    // Alpha-only coverage turns white here as it would in an upload of its own
    p.pixels->Paste(*pixels, p.shelfX, p.shelfY);
    glyph._pageX = p.shelfX, glyph._pageY = p.shelfY;
    p.shelfX += pixels->width;
    p.shelfHeight = std::max(p.shelfHeight, pixels->height);
    p.changed = true;
    return true;
}

// The page with every glyph of the text on it, uploaded again only when
// the text brought new ones; null when a back-end cannot draw from it
TBatchImageFrame* TImageFont::PageWith(std::u16string_view text)
{
    for (char16_t ch : text) {
        TImageGlyph* glyph = LoadGlyph(CharToGlyph(ch));
        if (glyph && glyph->_pageX == -1 && !PlaceOnPage(*glyph)) glyph->_pageX = -2;
    }
    TGlyphPage& p = _page;
    if (!p.pixels) return nullptr;
    if (!p.image) p.image = TImage::Create(p.pixels->width, p.pixels->height, 1, 0, 0, 0, 0);
    if (p.changed) p.image->SetPixmap(0, p.pixels);
    p.changed = false;
    auto* page = p.image ? dynamic_cast<TBatchImageFrame*>(p.image->Frame(0)) : nullptr;
    // A back-end that took the page only shrunk has no texel of it in place
    if (page && (page->TextureWidth() != p.pixels->width || page->TextureHeight() != p.pixels->height)) return nullptr;
    return page;
}

void TImageFont::Draw(std::u16string_view text, float x, float y, float ix, float iy, float jx, float jy)
{
    TBatchImageFrame* page = PageWith(text);
    for (char16_t ch : text) {
        TImageGlyph* glyph = LoadGlyph(CharToGlyph(ch));
        if (!glyph) continue;
        if (glyph->_image) {
            float tx = x + glyph->_x * ix + glyph->_y * iy, ty = y + glyph->_x * jx + glyph->_y * jy;
            const int w = glyph->_image->width, h = glyph->_image->height;
            bool drawn = page && glyph->_pageX >= 0 && page->DrawTexels(glyph->_pageX, glyph->_pageY, w, h, tx, ty);
            // Turned, scaled or between pixels, the glyph's own image filters as its flags say
            if (!drawn)
                if (TImageFrame* frame = glyph->_image->Frame(0)) frame->Draw(0, 0, float(w), float(h), tx, ty);
        }
        x += ix * glyph->_advance;
        y += jx * glyph->_advance;
    }
}

namespace {

// A state whose font was never set draws with the built-in one
TImageFont* CurrentFont()
{
    TCanvasGraphics* canvas = CurrentCanvas();
    if (!canvas) return nullptr;
    if (!canvas->image_font) canvas->image_font = DefaultImageFont();
    return canvas->image_font.get();
}

} // namespace

std::shared_ptr<TImageFont> LoadImageFont(const std::string& url, int size, int style)
{
    return TImageFont::Load(url, size, style);
}

void SetImageFont(std::shared_ptr<TImageFont> font)
{
    TCanvasGraphics* canvas = CurrentCanvas();
    if (!canvas) return;
    canvas->image_font = font ? std::move(font) : DefaultImageFont();
}

std::shared_ptr<TImageFont> GetImageFont()
{
    return CurrentFont() ? CurrentCanvas()->image_font : nullptr;
}

// The handle turns and stretches with the text, about the given point
void DrawText(std::u16string_view text, float x, float y)
{
    TImageFont* font = CurrentFont();
    if (!font) return;
    const TCanvasGraphics& c = *CurrentCanvas();
    float px = x + c.origin_x + c.handle_x * c.tform_ix + c.handle_y * c.tform_iy;
    float py = y + c.origin_y + c.handle_x * c.tform_jx + c.handle_y * c.tform_jy;
    font->Draw(text, px, py, c.tform_ix, c.tform_iy, c.tform_jx, c.tform_jy);
}

int TextWidth(std::u16string_view text)
{
    TImageFont* font = CurrentFont();
    if (!font) return 0;
    int width = 0;
    for (char16_t ch : text)
        if (TImageGlyph* glyph = font->LoadGlyph(font->CharToGlyph(ch))) width = int(float(width) + glyph->_advance);
    return width;
}

int TextHeight()
{
    TImageFont* font = CurrentFont();
    return font ? font->Height() : 0;
}

} // namespace engine
