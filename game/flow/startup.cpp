#include <future>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/display/backends.h"
#include "engine/display/display.h"
#include "engine/draw/canvas.h"
#include "engine/input/system_driver.h"
#include "engine/platform/platform.h"
#include "engine/runtime/error.h"
#include "engine/draw/font.h"
#include "engine/draw/image.h"
#include "engine/draw/pixmap_loader.h"
#include "game/flow/app_icon.h"
#include "game/flow/art_check.h"
#include "game/flow/game.h"
#include "game/flow/player_id.h"
#include "game/flow/screens.h"
#include "game/flow/sounds.h"

namespace game {

using namespace engine;

static void StartEngine()
{
    std::string error;
    if (!platform::Startup(error)) Fatal("Unable to reach a display: " + error);
    RegisterPixmapLoaders();
    RegisterFontLoaders();
    StartAudio();
    SetGraphicsDriver(BackEndDriver(kOpenGLBackEnd), GRAPHICS_BACKBUFFER);
}

Stage Startup(Game& g)
{
    StartEngine();
    platform::SetAppTitle(kAppTitle);
    g.saved.playerId = NewPlayerId();
    std::string error;
    g.dataModified = ArtModified(kPlayerSheetPath, kGfxSheetPath, error);
    if (g.dataModified < 0) Fatal(error);
    scores::ReadSaveFile(g.saved, NewPlayerId);
    return SetUpDisplay(g);
}

// The game cannot run without any of its art or fonts
template <typename Resource>
static std::shared_ptr<Resource> Required(std::shared_ptr<Resource> resource, const char* path)
{
    if (!resource) Fatal(std::string("Unable to load ") + path);
    return resource;
}

// The four pictures decoded and masked, and the three fonts rendered, while
// the display opens: that needs only the CPU, and opening the display
// mostly waits for the graphics driver to load, so on two cores the two
// overlap. What failed to load comes back empty; the display set-up names it.
struct Pictures {
    std::shared_ptr<TImage> playerSheet, gfxSheet, particleSheet, barImage;
    std::shared_ptr<TImageFont> bigFont, smallFont, digitFont;
};

// A font file cut short still opens, as only its first tables are read then,
// and later draws every glyph blank: the title would show no words at all.
// Drawing the game's own fixed texts needs these glyphs; asking for them now
// treats such a file like a missing one
static std::shared_ptr<TImageFont> FontWithGlyphs(const char* path, int size, std::u16string_view needed)
{
    std::shared_ptr<TImageFont> font = LoadImageFont(path, size, FONT_SMOOTH);
    for (char16_t ch : needed) {
        if (!font) break;
        TImageGlyph* glyph = ch == u' ' ? nullptr : font->LoadGlyph(font->CharToGlyph(ch));
        if (ch != u' ' && (!glyph || !glyph->Pixels())) font = nullptr;
    }
    return font;
}

static Pictures LoadPictures()
{
    Pictures p;
    p.playerSheet = LoadAnimImage(kPlayerSheetPath, 64, 64, 0, 100);
    p.gfxSheet = LoadAnimImage(kGfxSheetPath, 64, 64, 0, 100);
    p.particleSheet = LoadAnimImage(kParticleSheetPath, 8, 8, 0, 6);
    p.barImage = LoadImage(kBarImagePath);
    p.bigFont = FontWithGlyphs(kTitleFontPath, 64, u"Varnick Bozzle Shoot to start");
    p.smallFont = FontWithGlyphs(kTitleFontPath, 24, u"Your score");
    p.digitFont = FontWithGlyphs(kDigitFontPath, 24, u"0123456789");
    return p;
}

static void LoadArt(Resources& res, Pictures pictures)
{
    res.playerSheet = Required(pictures.playerSheet, kPlayerSheetPath);
    res.gfxSheet = Required(pictures.gfxSheet, kGfxSheetPath);
    res.particleSheet = Required(pictures.particleSheet, kParticleSheetPath);
    res.barImage = Required(pictures.barImage, kBarImagePath);
    res.bigFont = Required(pictures.bigFont, kTitleFontPath);
    res.smallFont = Required(pictures.smallFont, kTitleFontPath);
    res.digitFont = Required(pictures.digitFont, kDigitFontPath);
}

// Task bars and window switchers show it beside the title
static void ShowGameIcon(Resources& res)
{
    std::shared_ptr<TPixmap> icon = GameIcon(*res.playerSheet, *res.gfxSheet);
    if (icon) platform::SetAppIcon(icon->width, icon->height, icon->pitch, icon->pixels);
}

Stage SetUpDisplay(Game& g)
{
    LoadSoundSlots(g);
    SetMaskColor(255, 0, 255);
    std::future<Pictures> pictures;
    if (!g.display.setUpOnce) pictures = std::async(std::launch::async, LoadPictures);
    // The renderer setting picks the back-end (0 OpenGL, 1 the platform's 2D
    // renderer; other values keep the one in force); one that cannot open
    // the display falls back to OpenGL
    if (!OpenBackEndGraphics(g.saved.rendererChoice, kScreenWidth, kScreenHeight, g.saved.screenDepth, kHertz, 0)) {
        if (pictures.valid()) pictures.wait();   // no thread may outlive the exit
        Fatal("Unable to open the " + std::to_string(kScreenWidth) + " x " + std::to_string(kScreenHeight) +
              " display: " + GraphicsError());
    }
    SetBlend(BLEND_ALPHA);
    SetMouseVisible(0);
    if (!g.display.setUpOnce) {
        LoadArt(g.res, pictures.get());
        ShowGameIcon(g.res);
        g.run.art = {g.res.playerSheet, g.res.gfxSheet, g.res.particleSheet};
        g.run.playSound = [&g](int slot) { PlaySlot(g, slot); };
    }
    // Images outlive displays; only their handles are set again
    MidHandleImage(*g.res.playerSheet);
    MidHandleImage(*g.res.gfxSheet);
    MidHandleImage(*g.res.particleSheet);
    SetImageFont(g.res.bigFont);
    g.display.setUpOnce = true;
    // Opening the tune once proves it is there before the title needs it
    if (!g.tune.openedOnce) ProveTune();
    g.tune.openedOnce = true;
    StopTune(g);
    return Stage::EnterTitle;
}

void QuitSequence(Game& g)
{
    StopTune(g);
    SetMouseVisible(1);
    CloseGraphics();
    ShutdownAudio();
    platform::Shutdown();
}

Stage Step(Game& g, Stage stage)
{
    switch (stage) {
    case Stage::SetUpDisplay: return SetUpDisplay(g);
    case Stage::EnterTitle: return EnterTitle(g);
    case Stage::Title: return TitleFrame(g);
    case Stage::BeginRun: return BeginRun(g);
    case Stage::Run: return RunFrame(g);
    case Stage::EndOfRun: return EndOfRun(g);
    case Stage::ScoreTally: return ScoreTally(g);
    case Stage::Tally: return TallyFrame(g);
    case Stage::Quit: break;
    }
    return Stage::Quit;
}

void RunGame(Game& g)
{
    Stage stage = Startup(g);
    while (stage != Stage::Quit) stage = Step(g, stage);
    QuitSequence(g);
}

} // namespace game
