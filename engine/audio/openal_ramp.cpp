#define AL_ALEXT_PROTOTYPES
#include "engine/audio/openal_ramp.h"

#include <AL/alext.h>

#include <algorithm>

#include "engine/audio/audio.h"

namespace engine {

namespace {

// Samples mixed so far, in nanoseconds; false when the device keeps no clock
bool DeviceClock(ALCdevice* device, std::int64_t& clock)
{
    if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_device_clock")) return false;
    ALCint64SOFT value = 0;
    alcGetInteger64vSOFT(device, ALC_DEVICE_CLOCK_SOFT, 1, &value);
    clock = value;
    return true;
}

} // namespace

int StartRampFrames(int hertz) { return std::max(1, hertz / 500); }

void FadeInFromSilence(std::uint8_t* frames, int count, int format, int rampFrames)
{
    const int channels = ChannelsOf(format), frameBytes = BytesPerSampleFrame(format);
    if (!frames || frameBytes == 0) return;
    const int ramp = std::min(count, rampFrames);
    for (int f = 0; f < ramp; ++f) {
        const float gain = float(f) / float(rampFrames);
        for (int c = 0; c < channels; ++c) {
            std::uint8_t* at = frames + f * frameBytes + c * (frameBytes / channels);
            if (frameBytes / channels == 1) {   // unsigned 8-bit: silence is 128
                *at = std::uint8_t(128 + int((int(*at) - 128) * gain));
                continue;
            }
            const bool big = format == SF_MONO16BE || format == SF_STEREO16BE;
            std::uint8_t& low = big ? at[1] : at[0];
            std::uint8_t& high = big ? at[0] : at[1];
            auto value = std::int16_t(std::uint16_t(low | (high << 8)));
            auto faded = std::uint16_t(std::int16_t(float(value) * gain));
            low = std::uint8_t(faded & 0xff);
            high = std::uint8_t(faded >> 8);
        }
    }
}

void TFadeOuts::Begin(ALCdevice* device, ALuint source, bool owned, std::vector<ALuint> buffers)
{
    Fade fade{source, owned, std::move(buffers)};
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    // A source that is not sounding, or a device without a clock to tell
    // when the ramp is over, stops at once
    if (state != AL_PLAYING || !DeviceClock(device, fade.clock)) {
        Stop(fade);
        return;
    }
    alSourcef(source, AL_GAIN, 0.0f);
    fades_.push_back(std::move(fade));
}

void TFadeOuts::Cancel(ALuint source)
{
    fades_.erase(std::remove_if(fades_.begin(), fades_.end(), [&](const Fade& f) { return f.source == source; }),
                 fades_.end());
}

// The gain change is taken up when the mixer starts a period: the period
// under way when it was made may still have mixed at full level, and the
// next one ramps. So once the clock has moved on twice, the ramp is over.
void TFadeOuts::Step(ALCdevice* device)
{
    std::int64_t clock = 0;
    const bool haveClock = DeviceClock(device, clock);
    auto done = [&](Fade& fade) {
        if (haveClock && clock != fade.clock) {
            fade.clock = clock;
            fade.periods += 1;
        }
        if (haveClock && fade.periods < 2) return false;
        Stop(fade);
        return true;
    };
    fades_.erase(std::remove_if(fades_.begin(), fades_.end(), done), fades_.end());
}

void TFadeOuts::StopAll()
{
    for (Fade& fade : fades_) Stop(fade);
    fades_.clear();
}

void TFadeOuts::Stop(Fade& fade)
{
    alSourceStop(fade.source);
    if (!fade.owned) return;
    alSourcei(fade.source, AL_BUFFER, 0);
    alDeleteSources(1, &fade.source);
    if (!fade.buffers.empty()) alDeleteBuffers(ALsizei(fade.buffers.size()), fade.buffers.data());
}

} // namespace engine
