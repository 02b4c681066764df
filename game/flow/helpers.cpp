/*
 * Text placement shared by the screens: offsetting by half the text's size, drawing cached text
 * lists font by font, and fixed-width padding.
 */
#include "engine/draw/font.h"
#include "engine/input/input.h"
#include "engine/runtime/text.h"
#include "game/flow/screens.h"

namespace game {

using namespace engine;

void DrawTextAt(int x, int y, std::u16string_view text, int centreX, int centreY)
{
    // Integer halving: a 101-wide text centred on x 400 starts at 350.
    int left = x - (TextWidth(text) / 2) * centreX;
    int top = y - (TextHeight() / 2) * centreY;
    DrawText(text, float(left), float(top));
}

void DrawScreenTexts(std::span<const ScreenText> texts)
{
    for (const ScreenText& t : texts) {
        SetImageFont(t.font);
        DrawTextAt(t.x, t.y, t.text, t.centred, t.centred);
    }
}

std::u16string PadLeft(std::u16string_view padding, std::u16string_view text)
{
    // Padding "0000" with "42" gives "000042", cut to the last four: "0042".
    return Right(std::u16string(padding) + std::u16string(text), int(padding.size()));
}

} // namespace game
