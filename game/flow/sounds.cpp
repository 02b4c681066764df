#include "game/flow/sounds.h"

#include <string>

#include "engine/audio/audio.h"
#include "engine/runtime/error.h"
#include "game/flow/game.h"

namespace game {

using namespace engine;

constexpr int kSoundSlots = 100;
constexpr int kEffects = 5;

// "system/m013/001.wav" for slot 1: the last three characters of "000" and n
static std::string EffectPath(int slot)
{
    std::string number = "000" + std::to_string(slot);
    return "system/m013/" + number.substr(number.size() - 3) + ".wav";
}

void LoadSoundSlots(Game& g)
{
    // A machine without a sound device is left with the silent driver,
    // and the game plays on without sound
    SetAudioDriver("directsound");
    if (g.res.sounds.empty()) g.res.sounds.resize(kSoundSlots);
    for (int slot = 1; slot <= kEffects; ++slot) {
        std::string path = EffectPath(slot);
        g.res.sounds[std::size_t(slot)] = LoadSound(path, 0);
        // Like the art, the effects are part of the game
        if (!g.res.sounds[std::size_t(slot)]) Fatal("Unable to load " + path);
    }
}

void PlaySlot(Game& g, int slot)
{
    if (slot < 0 || slot >= int(g.res.sounds.size())) return;
    PlaySound(g.res.sounds[std::size_t(slot)]);
}

// The tune on a channel of its own, looping; one that cannot be opened stops the game
static std::shared_ptr<TChannel> OpenTune(int paused)
{
    try {
        return PlayMusic(kTunePath, 1, paused);
    } catch (const TRuntimeError& e) {
        Fatal(std::string(e.what()) + ": " + kTunePath);
    }
}

void StartTune(Game& g)
{
    StopChannel(g.tune.channel);
    g.tune.channel = OpenTune(0);
}

// Paused: opened playing, the mixer could let a few hundredths of a second
// of the tune out before it stops, with the music switched off
void ProveTune() { StopChannel(OpenTune(1)); }

void StopTune(Game& g) { StopChannel(g.tune.channel); }

bool TunePlaying(const Game& g) { return ChannelPlaying(g.tune.channel) != 0; }

} // namespace game
