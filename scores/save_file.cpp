/*
 * Reads and writes the two-line save file: a scrambled profile line of '|'-separated fields, then
 * a scrambled score board line. ReadSaveFile opens the path without blocking, takes only regular
 * files and passes the stream to ReadSaveLines, which unscrambles both lines and parses the
 * fields. WriteSaveFile builds the same lines through ProfileText and SaveFileBytes and writes
 * them atomically. The save path and a write test hook are process-wide settings kept in statics.
 */
#include "scores/save_file.h"

#include "engine/runtime/line_io.h"
#include "engine/runtime/text.h"
#include "scores/atomic_file.h"
#include "scores/cipher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scores {

static constexpr std::u16string_view kProfileKey = u"Quill Sunny";
static constexpr std::u16string_view kScoreListKey = u"Quill Dim";
static constexpr int kSaveRounds = 12;

static SaveWriteTestHook gWriteTestHook = nullptr;

void SetSaveWriteTestHook(SaveWriteTestHook hook) { gWriteTestHook = hook; }

static std::string& SavePathSetting()
{
    // A function-local static, set to the default path on the first call.
    static std::string path = kSaveFilePath;
    return path;
}

void SetSaveFilePath(const std::string& path) { SavePathSetting() = path; }
const std::string& SaveFilePath() { return SavePathSetting(); }

//---- Reading

void ReadSaveLines(PersistentValues& values, std::FILE* file, const std::function<int()>& newPlayerId)
{
    const std::u16string line1 = engine::ReadLine(file);
    const std::u16string line2 = engine::ReadLine(file);
    // Each line has its own key, and both use the same number of rounds.
    const std::u16string profile = UnscrambleText(line1, kProfileKey, kSaveRounds);
    values.scoreBoardText = UnscrambleText(line2, kScoreListKey, kSaveRounds);
    // A damaged profile is empty text: fields 1 and 2 are empty, 3 to 6 the
    // end marker, which reads as 0 like any text without digits
    values.playerName = FieldOf(profile, u'|', 1);
    values.bestScore = engine::ParseInt(FieldOf(profile, u'|', 2));
    values.playerId = engine::ParseInt(FieldOf(profile, u'|', 3));
    values.screenDepth = engine::ParseInt(FieldOf(profile, u'|', 4));
    values.musicOn = engine::ParseInt(FieldOf(profile, u'|', 5));
    values.rendererChoice = engine::ParseInt(FieldOf(profile, u'|', 6));
    // A missing id (0) is replaced from the callback when one is given; the new id lives only in
    // memory until the next write.
    if (values.playerId == 0 && newPlayerId) values.playerId = newPlayerId();
}

void ReadSaveFile(PersistentValues& values, const std::function<int()>& newPlayerId, const std::string& path)
{
    // Non-blocking, so that a FIFO at the path cannot stall the start-up;
    // anything but a regular file counts as no file
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return;
    }
    ReadSaveLines(values, file, newPlayerId);
    std::fclose(file);
}

//---- Writing

std::u16string ProfileText(const PersistentValues& values)
{
    // The name, then each number after a '|', and a final '|': "Ann" with 120, 7, 32, 1, 0 gives
    // "Ann|120|7|32|1|0|", so field 1 is the name as the reader expects.
    std::u16string text = values.playerName;
    for (std::int32_t number : {values.bestScore, values.playerId, values.screenDepth, values.musicOn,
                                values.rendererChoice}) {
        text += u'|';
        text += engine::IntToText(number);
    }
    text += u'|';
    return text;
}

std::string SaveFileBytes(const PersistentValues& values)
{
    std::string bytes;
    engine::AppendLine(bytes, ScrambleText(ProfileText(values), kProfileKey, kSaveRounds));
    engine::AppendLine(bytes, ScrambleText(values.scoreBoardText, kScoreListKey, kSaveRounds));
    return bytes;
}

void WriteSaveFile(const PersistentValues& values, const std::string& savePath)
{
    // No place to save (no home folder): the values live in memory only
    if (savePath.empty()) return;
    // Written with mode 0666 and the hook set by SetSaveWriteTestHook.
    WriteFileAtomically(savePath, SaveFileBytes(values), 0666, gWriteTestHook);
}

} // namespace scores
