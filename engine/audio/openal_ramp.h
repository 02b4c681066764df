// Ramps at a voice's start and stop, so that neither clicks. OpenAL starts
// and stops a source at full level from one sample to the next; a change of
// a source's gain, though, it spreads evenly over the next period it mixes.
// Only engine/audio includes this (it speaks OpenAL).
#pragma once
#include <AL/al.h>
#include <AL/alc.h>

#include <cstdint>
#include <vector>

namespace engine {

// How long a sound fades in from silence at its start: 2 ms
int StartRampFrames(int hertz);

// Scales the first rampFrames frames of PCM in one of the sample formats
// (SF_*) up from silence, so that a sound beginning at a high level does not
// start with a step
void FadeInFromSilence(std::uint8_t* frames, int count, int format, int rampFrames);

// Sources on their way to silence: each gets gain 0 at once, which the mixer
// ramps down over its next period, and is stopped once the device's clock
// shows that a whole period has been mixed since
class TFadeOuts {
public:
    // owned: the source and its buffers are deleted when it stops (a stream's);
    // otherwise the source is only stopped and stays its owner's
    void Begin(ALCdevice* device, ALuint source, bool owned, std::vector<ALuint> buffers = {});
    // The source is to sound again (a new cue): it is no longer stopped later
    void Cancel(ALuint source);
    // Stops the sources whose ramp has been mixed
    void Step(ALCdevice* device);
    // Stops every one at once (the device is closing)
    void StopAll();
    bool Empty() const { return fades_.empty(); }

private:
    struct Fade {
        ALuint source = 0;
        bool owned = false;
        std::vector<ALuint> buffers;
        std::int64_t clock = 0;   // the device clock when last looked at
        int periods = 0;          // times it has moved on since the gain fell
    };
    static void Stop(Fade& fade);

    std::vector<Fade> fades_;
};

} // namespace engine
