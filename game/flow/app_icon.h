// The game's icon, made from its own art: the player's first running frame
// in front of the sun. The window shows it, and the icon tool scales it for
// the desktop's icon theme.
#pragma once
#include <memory>

#include "engine/draw/image.h"
#include "engine/draw/pixmap.h"

namespace game {

// A 64 x 64 RGBA picture: frame 0 of the player sheet over frame 30 of the
// object sheet (the sun) in the dunes' colour. Null when a frame is missing.
std::shared_ptr<engine::TPixmap> GameIcon(engine::TImage& playerSheet, engine::TImage& gfxSheet);

} // namespace game
