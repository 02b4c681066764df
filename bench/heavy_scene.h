// The heavy run scene the run benchmarks share: 40 objects along the ground
// (a third of them rolling, a third stacked pairs), 20 birds across the sky
// and 2000 particles all over the screen in every direction.
#pragma once
#include "game/play/run.h"

namespace bench {

play::RunState HeavyScene(const play::RunArt& art);

// Where the next records to top up a run come from in the scene's lists
struct TTopUp {
    int object = 0, bird = 0, particle = 0;
};

// Brings each list of the run back up to the scene's count with the scene's
// own records, in turn, and lets the run go on after a hit, so frame after
// frame draws at least the scene's load
void TopUp(play::RunState& run, const play::RunState& scene, TTopUp& next);

} // namespace bench
