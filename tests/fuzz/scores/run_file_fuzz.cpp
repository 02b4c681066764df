// Arbitrary bytes as a run file, as the server takes them from an upload:
// the decoder must refuse or accept without reading outside the bytes, and
// what it accepts stays within the bounds a replay relies on and comes back
// the same through the encoder (which may write it shorter)
#include "scores/run_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    play::RunRecording run;
    std::string error;
    if (!scores::DecodeRun(bytes, run, error)) {
        if (error.empty() || !run.frames.empty()) std::abort();
        return 0;
    }
    if (int(run.frames.size()) != run.outcome.frames || run.outcome.frames > play::kMaxRunFrames) std::abort();
    play::RunRecording again;
    if (!scores::DecodeRun(scores::EncodeRun(run), again, error)) std::abort();
    if (again.frames != run.frames || !(again.outcome == run.outcome)) std::abort();
    return 0;
}
