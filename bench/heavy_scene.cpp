/*
 * Builds the fixed heavy scene and tops a running run back up to it, so a long benchmark keeps
 * drawing the full load.
 */
#include "bench/heavy_scene.h"

namespace bench {

play::RunState HeavyScene(const play::RunArt& art)
{
    play::RunState run;
    run.art = art;
    // The countdown is set far beyond any benchmark's frame count.
    run.spawnCountdown = 1000000;
    run.playerX = 100, run.playerY = 550, run.onGround = 1;
    for (int i = 0; i < 40; i += 2) {
        float x = 180.0f + float(i) * 16.0f;
        // Since i steps by two, i % 6 cycles through 0, 2 and 4. At 4 the object is a stacked
        // pair; at 0 and 2 it is a ground object plus one 16 to its right. Twenty steps of two
        // records make 40 objects.
        if (i % 6 == 4) {
            run.objects.AddLast(play::ect{x, 550, 20, 0});
            run.objects.AddLast(play::ect{x, 486, 10, 0});
        } else {
            run.objects.AddLast(play::ect{x, 550, i % 6 == 0 ? 2 : 0, 0});
            run.objects.AddLast(play::ect{x + 16, 550, 1, 0});
        }
    }
    for (int i = 0; i < 20; ++i) run.birds.AddLast(play::die{float(i * 40), float(250 + i * 7), i % 16});
    for (int i = 0; i < 2000; ++i) {
        play::icle p;
        p.x = float((i * 37) % 800), p.y = float((i * 53) % 580);
        p.ang = float(i % 360 - 180), p.rot = float(i % 360), p.rots = float(i % 33 - 16);
        p.t = i % 6, p.s = 4 + i % 13;
        run.particles.AddLast(p);
    }
    return run;
}

namespace {

template <typename T>
void Refill(play::TList<T>& list, const play::TList<T>& source, int& next)
{
    while (list.Count() < source.Count()) {
        list.AddLast(source[next]);
        // The index wraps at the scene's count, so successive top-ups cycle through the scene's
        // records in order.
        next = (next + 1) % source.Count();
    }
}

} // namespace

void TopUp(play::RunState& run, const play::RunState& scene, TTopUp& next)
{
    Refill(run.objects, scene.objects, next.object);
    Refill(run.birds, scene.birds, next.bird);
    Refill(run.particles, scene.particles, next.particle);
    run.runOver = 0;
}

} // namespace bench
