// Scripted play through the game's own run frames: a player who jumps the
// single objects and ducks under the pairs when they come a set distance
// near, shoots at birds and rolling objects, and now and then lets one
// through or holds Escape, so runs end at many lengths and in both ways.
// Everything runs on the headless canvas, without a display or a clock.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/input/event.h"
#include "engine/input/input.h"
#include "engine/random/random.h"
#include "game/flow/game.h"
#include "game/flow/screens.h"
#include "game/play/replay.h"

namespace replaytest {

struct Script {
    std::uint32_t seed = 1;        // the shared generator's state at the start
    int slipEvery = 0;             // 0: never; n: one object in n is not avoided
    int escapeAt = 0;              // 0: never; hold Escape in this frame
    int shootEvery = 7;            // a shot every n frames when something is in sight
    int carriedJump = 0;           // frames of a jump begun before the run (carried over)
};

// A number from the frame and the object, the same every time
inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t h = a * 2654435761u ^ (b + 0x9E3779B9u + (a << 6) + (a >> 2));
    return h ^ (h >> 15);
}

class ScriptedPlayer {
public:
    explicit ScriptedPlayer(const Script& s) : script_(s) {}

    // Sends this frame's key and mouse events, as a person's would arrive
    void Act(const game::Game& g, int frame)
    {
        const play::RunState& r = g.run;
        bool up = false, down = false;
        for (int i = 0; i < r.objects.Count(); ++i) {
            const play::ect& e = r.objects[i];
            float d = e.x - float(r.playerX);
            // The objects passed so far and the place in the list name the object
            std::uint32_t who = Mix(std::uint32_t(r.objectsPassed + i), script_.seed);
            if (script_.slipEvery && who % std::uint32_t(script_.slipEvery) == 0) continue;
            // Down while a pair is near, up 9 to 13 frames before a single one arrives
            if ((e.tip == 20 || e.tip == 10) && d > -40 && d < 100) down = true;
            float speed = e.tip == 2 ? 6.0f : 4.0f;
            if (e.tip < 10 && d > 0 && d / speed > 9 && d / speed < 13) up = true;
        }
        Hold(engine::KEY_W, up && !down);
        Hold(engine::KEY_S, down);
        if (script_.shootEvery && frame % script_.shootEvery == 0) Shoot(g, frame);
        if (script_.escapeAt && frame == script_.escapeAt) Send(engine::EVENT_KEYDOWN, engine::KEY_ESCAPE);
    }

    void ReleaseAll()
    {
        for (int key : {engine::KEY_W, engine::KEY_S, engine::KEY_ESCAPE}) Send(engine::EVENT_KEYUP, key);
        held_[0] = held_[1] = false;
    }

    static void Send(int id, int data, int x = 0, int y = 0)
    {
        engine::TEvent::Create(id, nullptr, data, 0, x, y).Emit();
    }

private:
    void Hold(int key, bool on)
    {
        bool& was = held_[key == engine::KEY_W ? 0 : 1];
        if (on != was) Send(on ? engine::EVENT_KEYDOWN : engine::EVENT_KEYUP, key);
        was = on;
    }

    // At the newest bird, where it will be, or at a rolling object, or at the sky
    void Shoot(const game::Game& g, int frame)
    {
        int x = 100 + int(Mix(std::uint32_t(frame), script_.seed) % 600), y = 300;
        if (g.run.birds.Count() > 0) {
            const play::die& b = g.run.birds[g.run.birds.Count() - 1];
            x = int(b.x) + 2, y = int(b.y);
        }
        for (const play::ect& e : g.run.objects)
            if (e.tip == 2 && Mix(std::uint32_t(frame), 7) % 3 == 0) x = int(e.x) - 6, y = int(e.y);
        Send(engine::EVENT_MOUSEMOVE, 0, x, y);
        Send(engine::EVENT_MOUSEDOWN, engine::MOUSE_LEFT, x, y);
        Send(engine::EVENT_MOUSEUP, engine::MOUSE_LEFT, x, y);
    }

    Script script_;
    bool held_[2] = {false, false};
};

// The game's state with what a run frame draws, on the headless canvas
inline std::unique_ptr<game::Game> MakeRunGame(const std::string& artFolder, std::string& error)
{
    play::EnsureCanvas();
    // The script's events reach the input state as a display's would
    static const bool hooked = (engine::InstallInputHook(nullptr), true);
    (void)hooked;
    engine::gInput.autoPoll = 0;
    auto g = std::make_unique<game::Game>();
    g->run.art = play::LoadRunArt(artFolder, error);
    if (!g->run.art.gfxSheet) return nullptr;
    g->res.playerSheet = g->run.art.playerSheet;
    g->res.gfxSheet = g->run.art.gfxSheet;
    g->res.particleSheet = g->run.art.particleSheet;
    g->res.barImage = engine::LoadImage(artFolder + "/bar.png");
    if (!g->res.barImage) return error = "no bar.png in " + artFolder, nullptr;
    return g;
}

// One run from the title's click to its end, through game::BeginRun and
// game::RunFrame; the recording is g.recorder's. Gives up after maxFrames.
inline int PlayScriptedRun(game::Game& g, const Script& script, int maxFrames = 100000)
{
    ScriptedPlayer player(script);
    engine::gRandom.value = std::int32_t(script.seed);
    // What a title visit leaves: the sun's pulse run for a while, a jump under way
    for (int i = 0; i < int(script.seed % 97); ++i) play::StepSun(g.backdrop.sun, engine::gRandom);
    if (script.carriedJump) g.run.jumpTimer = script.carriedJump, g.run.onGround = 1;
    ScriptedPlayer::Send(engine::EVENT_MOUSEDOWN, engine::MOUSE_LEFT, 400, 300);
    ScriptedPlayer::Send(engine::EVENT_MOUSEUP, engine::MOUSE_LEFT, 400, 300);
    game::BeginRun(g);
    int frame = 0;
    game::Stage stage = game::Stage::Run;
    while (stage == game::Stage::Run && frame < maxFrames) {
        player.Act(g, frame);
        stage = game::RunFrame(g);
        ++frame;
    }
    player.ReleaseAll();
    return frame;
}

} // namespace replaytest
