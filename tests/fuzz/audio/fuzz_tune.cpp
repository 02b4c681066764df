// Any bytes as the title tune, opened from a file through the music loaders
// the way PlayMusic opens it, then a few stream buffers decoded from it with
// looping on, as the music stream refills them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/runtime/error.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr int kBuffers = 6;
constexpr int kBufferBytes = 4096;   // what one refill asks of the decoder

// One in-memory file for every input: its path is opened as any file is
const std::string& TunePath(int& fd)
{
    static int file = memfd_create("tune", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(file);
    fd = file;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    int fd = -1;
    const std::string& path = TunePath(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();

    std::shared_ptr<engine::TMusic> music;
    try {
        music = engine::LoadMusic(path);
    } catch (const engine::TRuntimeError&) {
        return 0;   // "Unable to open MP3": the game stops with that line
    }
    if (!music) return 0;
    // A rate of 0 passes: the stream plays such a tune at 44100 Hz
    if (music->SAMPLE_RATE < 0 || music->STREAM_SIZE < 0) std::abort();
    std::vector<std::uint8_t> buffer(kBufferBytes + 1, 0xa5);
    music->Seti(engine::MUSIC_LOOP, 1);
    for (int i = 0; i < kBuffers; ++i) {
        int written = music->FillBuffer(buffer.data(), kBufferBytes);
        if (written < 0 || written > kBufferBytes || buffer[kBufferBytes] != 0xa5) std::abort();
        if (music->PlayStatus == 0) break;
    }
    // Back to the start, as a tune started afresh is, and once more through
    music->Seti(engine::MUSIC_POSITION, 0);
    music->Seti(engine::MUSIC_PLAYSTATUS, 1);
    music->FillBuffer(buffer.data(), kBufferBytes);
    music->Free();
    return 0;
}
