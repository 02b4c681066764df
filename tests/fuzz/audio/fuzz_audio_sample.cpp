// Any bytes handed to the sample-loading entry the game's sounds go through:
// the WAV, Ogg Vorbis and MP3 loaders in the order the game tries them. A
// damaged effect must be refused or give a sample that agrees with itself.
#include <cstdlib>
#include <vector>

#include "engine/audio/audio.h"

namespace {

// Vorbis can turn one byte of packet into thousands of decoded bytes; past
// this the decoded sound of a hostile file would swamp the fuzzer's memory
// limit, not find a fault
constexpr std::size_t kMaxInput = 8192;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    std::vector<std::uint8_t> bytes(data, data + size);
    auto sample = engine::LoadAudioSampleFromBytes(bytes);
    if (!sample) return 0;
    std::size_t frameBytes = std::size_t(engine::BytesPerSampleFrame(sample->format));
    // A rate of 0 passes: the driver refuses such a sample when it makes the sound
    if (frameBytes == 0 || sample->length < 0 || sample->hertz < 0) std::abort();
    if (sample->storage.size() != std::size_t(sample->length) * frameBytes) std::abort();
    if (sample->length > 0 && sample->samples != sample->storage.data()) std::abort();
    // Every byte is read, so the sanitizer sees any that lies outside
    unsigned sum = 0;
    for (std::uint8_t byte : sample->storage) sum += byte;
    // The driver converts every effect to the layout it plays
    auto converted = sample->Convert(engine::SF_STEREO16LE);
    if (!converted || converted->length != sample->length) std::abort();
    return int(sum & 0);
}
