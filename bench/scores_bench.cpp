// The text cipher and the save file: scrambling and unscrambling the score
// exchange's player text and a full ten-row board, and the save file's
// round trip both in memory (the bytes made, then read back) and through
// a real file (written beside the old one, flushed and renamed, then read).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scores/cipher.h"
#include "scores/exchange.h"
#include "scores/save_file.h"

namespace {

// Ten rows of the longest names and scores the board shows
std::u16string FullBoard()
{
    std::u16string board;
    for (int row = 1; row <= 10; ++row) board += u"Player" + std::u16string(4, char16_t(u'A' + row)) + u"|99999" + char16_t(u'0' + row - 1) + u"00|";
    return board;
}

scores::PersistentValues FullSave()
{
    scores::PersistentValues values;
    values.playerName = u"Bozzlerama";
    values.bestScore = 123456;
    values.playerId = 987654321;
    values.scoreBoardText = FullBoard();
    return values;
}

int NoNewId() { return 1; }

void CipherRoundTrip(benchmark::State& state, const std::u16string& text)
{
    std::u16string back;
    for (auto _ : state) {
        std::u16string scrambled = scores::ScrambleText(text, scores::kExchangeKey, scores::kExchangeRounds);
        back = scores::UnscrambleText(scrambled, scores::kExchangeKey, scores::kExchangeRounds);
        benchmark::DoNotOptimize(back);
    }
    if (back != text) state.SkipWithError("the text did not come back");
    state.counters["chars"] = double(text.size());
}

void BM_CipherRoundTripPlayerText(benchmark::State& state) { CipherRoundTrip(state, u"Bozzlerama|987654321|123456|"); }
void BM_CipherRoundTripBoard(benchmark::State& state) { CipherRoundTrip(state, FullBoard()); }
BENCHMARK(BM_CipherRoundTripPlayerText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CipherRoundTripBoard)->Unit(benchmark::kMicrosecond);

void BM_SaveRoundTripInMemory(benchmark::State& state)
{
    const scores::PersistentValues values = FullSave();
    scores::PersistentValues back;
    for (auto _ : state) {
        std::string bytes = scores::SaveFileBytes(values);
        std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
        back = scores::PersistentValues{};
        scores::ReadSaveLines(back, file, NoNewId);
        std::fclose(file);
    }
    if (back.scoreBoardText != values.scoreBoardText || back.bestScore != values.bestScore)
        state.SkipWithError("the save did not come back");
}
BENCHMARK(BM_SaveRoundTripInMemory)->Unit(benchmark::kMicrosecond);

void BM_SaveRoundTripFile(benchmark::State& state)
{
    char folder[] = "/tmp/vb-save-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/ironing.hat";
    const scores::PersistentValues values = FullSave();
    scores::PersistentValues back;
    for (auto _ : state) {
        scores::WriteSaveFile(values, path);
        back = scores::PersistentValues{};
        scores::ReadSaveFile(back, NoNewId, path);
    }
    if (back.scoreBoardText != values.scoreBoardText || back.bestScore != values.bestScore)
        state.SkipWithError("the save did not come back");
    std::remove(path.c_str());
    rmdir(folder);
}
// The file is flushed to the disk before it is renamed: the wall time is the figure
BENCHMARK(BM_SaveRoundTripFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
