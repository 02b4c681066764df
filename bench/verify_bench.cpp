// bench_verify [RUN_FILE] [ROUNDS]: what the score server spends to verify
// an upload, measured in process on the server's own code (RunVerifier:
// the form, base64url, the signature, the run file, the replay): CPU time
// per verification against the 1 s target, and the sizes of the run file
// and of the whole upload. The default run is the committed 10-minute one
// (36,001 frames, tests/replay/runs/run10.vbrun).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/runtime/ustring.h"
#include "scores/identity.h"
#include "scores/run_file.h"
#include "scores/run_upload.h"
#include "server/run_verifier.h"

namespace {

// Process CPU time (CLOCK_PROCESS_CPUTIME_ID), so time spent by every thread of the process counts
// and time spent waiting does not.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Joins the fields pairwise as URL-encoded name=value, with & between pairs and none before the
// first: names {a, b} with values {1, 2} give "a=1&b=2". The count of names sets the number of
// pairs.
std::string FormBody(const std::vector<std::u16string>& names, const std::vector<std::u16string>& values)
{
    std::string body;
    for (size_t i = 0; i < names.size(); ++i)
        body += (i ? "&" : "") + engine::ToBytes(scores::Thttp::UrlEncode(names[i])) + "=" +
                engine::ToBytes(scores::Thttp::UrlEncode(values[i]));
    return body;
}

} // namespace

int main(int argc, char** argv)
{
    std::string path = argc > 1 ? argv[1] : std::string(VB_SOURCE_DIR) + "/tests/replay/runs/run10.vbrun";
    // Seven rounds by default, an odd count, so seconds[size / 2] is the true middle (index 3).
    int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    std::ifstream in(path, std::ios::binary);
    std::string run((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    play::RunRecording recording;
    std::string error;
    // The decoded recording serves only the frame count and total in the report; the verifier is
    // given the raw file inside the form.
    if (!scores::DecodeRun(run, recording, error)) {
        std::fprintf(stderr, "bench_verify: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    server::RunVerifier verifier;
    server::VerifyOptions options;
    options.art = std::string(VB_STAGE_DIR) + "/system/m013";
    if (!verifier.Start(options, error)) {
        std::fprintf(stderr, "bench_verify: %s\n", error.c_str());
        return 1;
    }
    scores::Identity key;
    bool made = false;
    // The process id keeps concurrent runs from sharing a key file. The file goes as soon as the
    // key is loaded, and only the in-memory key is used after that.
    std::string keyPath = "/tmp/bench-verify-" + std::to_string(getpid()) + ".key";
    if (!scores::LoadOrMakeIdentity(keyPath, key, made, error)) return 1;
    std::remove(keyPath.c_str());
    std::vector<std::u16string> names, values;
    scores::UploadForm(4242, u"Bench", 1, run, key, names, values);
    // The body is built once, before the loop, so each timed round measures Check alone.
    const std::string body = FormBody(names, values);
    std::vector<double> seconds;
    for (int r = 0; r < rounds; ++r) {
        server::VerifiedEntry entry;
        double start = CpuSeconds();
        server::Refused refused = verifier.Check(body, entry);
        seconds.push_back(CpuSeconds() - start);
        // A nonzero status is a refusal, and the first one ends the benchmark.
        if (refused.status) {
            std::fprintf(stderr, "bench_verify: refused: %s\n", refused.reason.c_str());
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    double median = seconds[seconds.size() / 2];
    std::printf("run: %d frames (%.1f minutes), total %d, run file %zu bytes, upload body %zu bytes\n",
                recording.outcome.frames, recording.outcome.frames / 3600.0, recording.outcome.total, run.size(),
                body.size());
    std::printf("server CPU per verification: median %.3f s, fastest %.3f s, slowest %.3f s over %d rounds"
                " (target 1 s: %.2f x of it, %s)\n",
                median, seconds.front(), seconds.back(), rounds, median / 1.0, median <= 1.0 ? "ok" : "MISSED");
    // For example, a 0.36 s median over 36,001 frames prints 10.0 us.
    std::printf("per frame: %.1f us\n", median / recording.outcome.frames * 1e6);
    return 0;
}
