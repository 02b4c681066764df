// The save file in a temporary folder: format, fallbacks and safe replacing
#include "scores/save_file.h"

#include "scores/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace scores;
namespace fs = std::filesystem;

namespace {

// Drives ReadSaveFile, WriteSaveFile, SaveFileBytes and ProfileText against a fresh temporary
// folder for each test. The tests check the exact bytes written, how damaged or odd files fall
// back to start values, and that replacing a save never leaves a partial one at the path. The
// fixture builds root_/system/m013 and points path_ at a file there. ReadBack reads through a
// player-number source that counts its calls, so a test can tell when a fallback number was drawn.
// Process-level tests fork children that are killed, limited in file size or dropped in privilege,
// and the parent then inspects the file and folder; MountedSaveTest adds a small tmpfs for a truly
// full disk and a read-only mount, and skips when mounting is refused.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened gives an empty string, so comparisons against expected bytes
    // fail instead of throwing.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // Truncating means a shorter damaged file fully replaces a longer good one.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each char16_t is narrowed by truncation, which only holds for the ASCII text ScrambleText yields
// here; every save line ends in CRLF.
std::string Line(std::u16string_view digits) { return std::string(digits.begin(), digits.end()) + "\r\n"; }

// The values at program start, with the example's best total and number
PersistentValues ExampleValues()
{
    // Unset fields keep their start values, which the first test's profile text shows as the name
    // Player and music and renderer both 1.
    PersistentValues values;
    values.bestScore = 1520;
    values.playerId = 123456;
    values.screenDepth = 0;
    return values;
}

PersistentValues OtherValues()
{
    // Every field differs from the start values, including a non-empty score board, so a dropped
    // or swapped field shows up in round trips.
    PersistentValues values;
    values.playerName = u"Ann Other";
    values.bestScore = 990;
    values.playerId = 37171650;
    values.screenDepth = 32;
    values.musicOn = 0;
    values.rendererChoice = 0;
    values.scoreBoardText = u"Bob|10|Al|20|Cy|30|";
    return values;
}

void ExpectSameValues(const PersistentValues& a, const PersistentValues& b)
{
    // Field by field rather than as a whole, so a failure names the field that differs.
    EXPECT_EQ(a.playerName, b.playerName);
    EXPECT_EQ(a.bestScore, b.bestScore);
    EXPECT_EQ(a.playerId, b.playerId);
    EXPECT_EQ(a.screenDepth, b.screenDepth);
    EXPECT_EQ(a.musicOn, b.musicOn);
    EXPECT_EQ(a.rendererChoice, b.rendererChoice);
    EXPECT_EQ(a.scoreBoardText, b.scoreBoardText);
}

// Runs body in a child process and returns its wait status
template <class Body> int InChild(Body body)
{
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves through _exit, skipping gtest's teardown and atexit handlers. A body
        // that exits nonzero or dies by a signal shows in the returned status.
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class SaveFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/vb-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Two folders down, matching kSaveFilePath, so the working-directory test can change into
        // root_ and land on path_.
        folder_ = root_ + "/system/m013";
        fs::create_directories(folder_);
        path_ = folder_ + "/ironing.hat";
    }
    void TearDown() override
    {
        // Some tests strip write permission from folder_; restoring the owner's rights first lets
        // remove_all delete its contents.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }

    // A player-number source that counts its calls
    std::function<int()> NewId(int id)
    {
        // Captures this, so the returned source must not outlive the fixture.
        return [this, id] {
            ++idCalls_;
            return id;
        };
    }

    // Names in the save folder, to see that no temporary file is left behind
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
        // Sorted so the comparison with a vector literal does not depend on directory order.
        std::sort(names.begin(), names.end());
        return names;
    }

    PersistentValues ReadBack()
    {
        PersistentValues values;
        // Starts from fresh values and a fallback of 4242, so whatever the file lacks shows up as
        // a start value or as 4242.
        ReadSaveFile(values, NewId(4242), path_);
        return values;
    }

    std::string root_, folder_, path_;
    int idCalls_ = 0;
};

//---- The format

TEST_F(SaveFileTest, TheExampleProfileAndItsBytes)
{
    const PersistentValues values = ExampleValues();
    // Fields joined by '|' with a trailing one: name, best, number, depth, music, renderer.
    EXPECT_EQ(ProfileText(values), u"Player|1520|123456|0|1|1|");
    // The start score board is empty, so the second line is empty but still ends in CRLF.
    const std::string expected = Line(u"F0B899EC6FBB2496C7BDD05DB5424DF0BEB36C7B4DA55800313F227E8A") + "\r\n";
    EXPECT_EQ(SaveFileBytes(values), expected);
    WriteSaveFile(values, path_);
    EXPECT_EQ(ReadBytes(path_), expected);
    // The 25-character profile scrambles to 2 × (25 + 4) = 58 characters, then two CRLFs make 62
    // bytes.
    EXPECT_EQ(ReadBytes(path_).size(), 58u + 2 + 2);
    // Only the save remains, so the temporary used for replacing was renamed or removed.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ironing.hat"});
}

TEST_F(SaveFileTest, TwoScrambledLinesEachEndingInCrLf)
{
    const PersistentValues values = OtherValues();
    WriteSaveFile(values, path_);
    const std::string bytes = ReadBytes(path_);
    const std::u16string profile = ProfileText(values);
    EXPECT_EQ(profile, u"Ann Other|990|37171650|32|0|0|");
    // The profile and the score board are scrambled with different keys, both with 12.
    EXPECT_EQ(bytes, Line(ScrambleText(profile, u"Quill Sunny", 12)) +
                         Line(ScrambleText(values.scoreBoardText, u"Quill Dim", 12)));
    // Worked: the 30-character profile gives 2 × 34 + 2 = 70 bytes and the 19-character board
    // gives 2 × 23 + 2 = 48, 118 in all.
    EXPECT_EQ(bytes.size(), 2 * (profile.size() + 4) + 2 + 2 * (values.scoreBoardText.size() + 4) + 2);
}

TEST_F(SaveFileTest, ValuesRoundTrip)
{
    PersistentValues values = OtherValues();
    // The lowest int32 is written as -2147483647 - 1 because 2147483648 does not fit an int
    // literal.
    for (std::int32_t best : {0, -5, 2147483647, -2147483647 - 1}) {
        values.bestScore = best;
        WriteSaveFile(values, path_);
        ExpectSameValues(ReadBack(), values);
    }
    // A file with a non-zero number never asks the source.
    EXPECT_EQ(idCalls_, 0);
}

TEST_F(SaveFileTest, RewritingUnchangedValuesGivesTheSameBytes)
{
    WriteSaveFile(OtherValues(), path_);
    const std::string first = ReadBytes(path_);
    PersistentValues values = ReadBack();
    // Reading and saving again must not drift, so a load-then-save cycle leaves the file byte for
    // byte as it was.
    WriteSaveFile(values, path_);
    EXPECT_EQ(ReadBytes(path_), first);
}

TEST_F(SaveFileTest, TheDefaultPathIsRelativeToTheWorkingDirectory)
{
    // The default path is relative, so after changing into root_ it resolves to path_.
    EXPECT_STREQ(kSaveFilePath, "system/m013/ironing.hat");
    const fs::path before = fs::current_path();
    fs::current_path(root_);
    WriteSaveFile(OtherValues());
    PersistentValues values;
    ReadSaveFile(values, NewId(1));
    // Restored right after the calls so later tests and TearDown's removal of root_ do not run
    // with root_ as the working directory.
    fs::current_path(before);
    ExpectSameValues(values, OtherValues());
    EXPECT_EQ(ReadBytes(path_), SaveFileBytes(OtherValues()));
}

//---- Reading what is not a good file

TEST_F(SaveFileTest, NoFileKeepsTheStartValues)
{
    PersistentValues values;
    values.playerId = 99;
    // With no file the values are left exactly as they were, number 99 included, and the source is
    // not asked.
    ReadSaveFile(values, NewId(1), path_);
    PersistentValues expected;
    expected.playerId = 99;
    ExpectSameValues(values, expected);
    EXPECT_EQ(idCalls_, 0);
}

TEST_F(SaveFileTest, ADirectoryAtThePathCountsAsNoFile)
{
    fs::create_directory(path_);
    PersistentValues values = OtherValues();
    ReadSaveFile(values, NewId(1), path_);
    ExpectSameValues(values, OtherValues());
    // Writing must not replace a directory either: it stays, and no temporary is left beside it.
    WriteSaveFile(ExampleValues(), path_);
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ironing.hat"});
}

TEST_F(SaveFileTest, AFifoAtThePathCountsAsNoFile)
{
    // A blocking open of a FIFO for reading waits until a writer appears, so a hang here means the
    // read did not refuse the non-regular file.
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    PersistentValues values = OtherValues();
    ReadSaveFile(values, NewId(1), path_);   // must not wait for a writer
    ExpectSameValues(values, OtherValues());
}

TEST_F(SaveFileTest, ADamagedProfileLineGivesTheFallbacks)
{
    const std::string good1 = Line(ScrambleText(ProfileText(OtherValues()), u"Quill Sunny", 12));
    const std::string good2 = Line(ScrambleText(OtherValues().scoreBoardText, u"Quill Dim", 12));
    std::string changed = good1, lower = good1;
    // Index 7 is flipped between '0' and '1'; a single changed character must be caught rather
    // than read as other values.
    changed[7] = changed[7] == '0' ? '1' : '0';
    // The lowercased line is refused as well, so case matters to the reader.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Damages: an empty line, one flipped character, lowercase, the right text under the score
    // board's key, the right key with 11, and bytes that are not scramble output.
    const std::string lines1[] = {
        "\r\n", changed, lower, Line(ScrambleText(ProfileText(OtherValues()), u"Quill Dim", 12)),
        Line(ScrambleText(ProfileText(OtherValues()), u"Quill Sunny", 11)), "garbage\xff\x01\r\n",
    };
    for (const auto& line1 : lines1) {
        SCOPED_TRACE(line1);
        WriteBytes(path_, line1 + good2);
        // Reset for each case, since each must draw exactly one fresh number.
        idCalls_ = 0;
        PersistentValues values = ReadBack();
        // The fallbacks differ from start values: the name is empty and music and renderer are 0,
        // where fresh values have Player and 1; only the number comes from the source.
        EXPECT_EQ(values.playerName, u"");
        EXPECT_EQ(values.bestScore, 0);
        EXPECT_EQ(values.playerId, 4242);
        EXPECT_EQ(idCalls_, 1);
        EXPECT_EQ(values.screenDepth, 0);
        EXPECT_EQ(values.musicOn, 0);
        EXPECT_EQ(values.rendererChoice, 0);
        // A damaged profile does not spoil the independent score line.
        EXPECT_EQ(values.scoreBoardText, OtherValues().scoreBoardText);
    }
}

TEST_F(SaveFileTest, AnEmptyFileReadsAsTwoDamagedLines)
{
    // An empty file is not the same as no file: it gives the damaged-profile fallbacks, not the
    // start values.
    WriteBytes(path_, "");
    PersistentValues values = ReadBack();
    EXPECT_EQ(values.playerName, u"");
    EXPECT_EQ(values.playerId, 4242);
    EXPECT_EQ(values.rendererChoice, 0);
    EXPECT_EQ(values.scoreBoardText, u"");
}

TEST_F(SaveFileTest, AMissingOrDamagedScoreLineGivesAnEmptyList)
{
    const std::string digits1 = Line(ScrambleText(ProfileText(OtherValues()), u"Quill Sunny", 12));
    std::string good2 = Line(ScrambleText(OtherValues().scoreBoardText, u"Quill Dim", 12));
    std::string changed2 = good2;
    changed2[0] = changed2[0] == 'A' ? 'B' : 'A';
    // Profile only, profile without a line end, profile then an empty line, profile then a changed
    // score line, and a score line under the profile's key: each keeps the profile and empties the
    // board.
    const std::string files[] = {digits1, digits1.substr(0, digits1.size() - 2), digits1 + "\r\n",
                                 digits1 + changed2, digits1 + Line(ScrambleText(u"Bob|10|", u"Quill Sunny", 12))};
    for (const auto& file : files) {
        SCOPED_TRACE(file);
        WriteBytes(path_, file);
        PersistentValues expected = OtherValues();
        expected.scoreBoardText.clear();
        ExpectSameValues(ReadBack(), expected);
    }
}

TEST_F(SaveFileTest, OtherLineEndsStillRead)
{
    const std::u16string line1 = ScrambleText(ProfileText(OtherValues()), u"Quill Sunny", 12);
    const std::u16string line2 = ScrambleText(OtherValues().scoreBoardText, u"Quill Dim", 12);
    const std::string a(line1.begin(), line1.end()), b(line2.begin(), line2.end());
    // LF alone, an extra CR with a trailing third line, a NUL between the lines, and a CR inside
    // the first line all read the same values.
    for (const auto& file : {a + "\n" + b, a + "\r\r\n" + b + "\r\nextra\r\n", a + '\0' + b,
                             a.substr(0, 10) + "\r" + a.substr(10) + "\n" + b}) {
        SCOPED_TRACE(file);
        WriteBytes(path_, file);
        ExpectSameValues(ReadBack(), OtherValues());
    }
}

//---- Names and numbers that do not come back as they went

TEST_F(SaveFileTest, ANameWithTheSeparatorMovesTheLaterFields)
{
    PersistentValues values = ExampleValues();
    // The name is written raw, so the fields shift: name A, best 7, number 1520, depth 123456,
    // music 0 from the depth, renderer 1 from the music; the last field is left over.
    values.playerName = u"A|7";
    WriteSaveFile(values, path_);
    PersistentValues back = ReadBack();
    EXPECT_EQ(back.playerName, u"A");
    EXPECT_EQ(back.bestScore, 7);
    EXPECT_EQ(back.playerId, 1520);
    EXPECT_EQ(back.screenDepth, 123456);
    EXPECT_EQ(back.musicOn, 0);
    EXPECT_EQ(back.rendererChoice, 1);
}

TEST_F(SaveFileTest, LeadingBlanksOfTheNameAreLostTrailingOnesKept)
{
    // Leading blanks, tabs included, are dropped and trailing ones kept; an all-blank name reads
    // as empty.
    const struct { std::u16string written, read; } cases[] = {
        {u"  Bob", u"Bob"}, {u"Bob  ", u"Bob  "}, {u" B o b ", u"B o b "}, {u"   ", u""}, {u"", u""},
        {u"\tTab", u"Tab"},
    };
    for (const auto& c : cases) {
        PersistentValues values = OtherValues();
        values.playerName = c.written;
        WriteSaveFile(values, path_);
        PersistentValues back = ReadBack();
        EXPECT_EQ(back.playerName, c.read);
        // Blanks contain no separator, so the later fields stay in place.
        EXPECT_EQ(back.bestScore, values.bestScore);
        EXPECT_EQ(back.rendererChoice, values.rendererChoice);
    }
}

TEST_F(SaveFileTest, APlayerNumberOfZeroIsReplacedAndWrittenNextTime)
{
    PersistentValues values = OtherValues();
    // Zero counts as no number: the reader draws one from the source instead of keeping 0.
    values.playerId = 0;
    WriteSaveFile(values, path_);
    const std::string bytes = ReadBytes(path_);
    PersistentValues back = ReadBack();
    EXPECT_EQ(back.playerId, 4242);
    EXPECT_EQ(idCalls_, 1);
    EXPECT_EQ(ReadBytes(path_), bytes);   // reading writes nothing
    WriteSaveFile(back, path_);
    EXPECT_EQ(ReadBack().playerId, 4242);
    EXPECT_EQ(idCalls_, 1);               // now the file has a number of its own
}

TEST_F(SaveFileTest, CharactersAbove255InTheNameDamageTheProfile)
{
    PersistentValues values = OtherValues();
    // U+00EB fits in one byte, U+0107 does not; the profile written with it reads as damaged,
    // while the score line is unaffected.
    values.playerName = u"Zo\u00eb\u0107";
    WriteSaveFile(values, path_);
    PersistentValues back = ReadBack();
    EXPECT_EQ(back.playerName, u"");
    EXPECT_EQ(back.playerId, 4242);
    EXPECT_EQ(back.scoreBoardText, values.scoreBoardText);
}

//---- Writing where it cannot be written

TEST_F(SaveFileTest, AMissingFolderKeepsTheValuesInMemoryOnly)
{
    const std::string path = root_ + "/nowhere/ironing.hat";
    // The write creates no missing folders; the values stay only in memory.
    WriteSaveFile(OtherValues(), path);
    EXPECT_FALSE(fs::exists(root_ + "/nowhere"));
}

TEST_F(SaveFileTest, AFolderThatCannotBeWrittenKeepsTheOldSave)
{
    WriteSaveFile(ExampleValues(), path_);
    const std::string before = ReadBytes(path_);
    // Group and others keep execute on root_ so the dropped-privilege child can still reach
    // folder_, which has no write bit for anyone.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    // Root writes anywhere, so the writer drops to an ordinary user first
    int status = InChild([this] {
        // Exit codes 2 and 3 mark a setup the test cannot use, a failed privilege drop or a folder
        // still writable, and the parent turns them into a skip.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        if (access(folder_.c_str(), W_OK) == 0) _exit(3);
        WriteSaveFile(OtherValues(), path_);
    });
    ASSERT_TRUE(WIFEXITED(status));
    // Exit 0 is only reached after WriteSaveFile returned, so the failed write did not end the
    // child.
    if (WEXITSTATUS(status) != 0) GTEST_SKIP() << "cannot make a folder unwritable here";
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ironing.hat"});
}

TEST_F(SaveFileTest, AFullDiskKeepsTheOldSave)
{
    WriteSaveFile(ExampleValues(), path_);
    const std::string before = ReadBytes(path_);
    // A file-size limit makes the write fail part of the way, as a full disk does
    int status = InChild([this] {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child, so the writer sees an error as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        // 20 bytes is below the 118-byte save of OtherValues, so the write stops partway.
        rlimit limit{20, 20};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        WriteSaveFile(OtherValues(), path_);
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(path_), before);
    // The partial temporary is removed after the failed write.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ironing.hat"});
}

TEST_F(SaveFileTest, TheReplacementKeepsTheFilePermissions)
{
    WriteSaveFile(ExampleValues(), path_);
    // 0640 rather than a default mode; the replacement must take on the old file's mode.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteSaveFile(OtherValues(), path_);
    EXPECT_EQ(fs::status(path_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

//---- A writer that dies in the middle of a save

TEST_F(SaveFileTest, TheTemporaryFileIsCompleteBeforeTheRename)
{
    WriteSaveFile(ExampleValues(), path_);
    // Statics let the captureless hook reach its inputs and outputs.
    static std::string seenTemporary, seenSave, savePath;
    savePath = path_;
    // At the hook the temporary already holds the full new save while the path still holds the old
    // one.
    SetSaveWriteTestHook([](const std::string& temporary) {
        seenTemporary = ReadBytes(temporary);
        seenSave = ReadBytes(savePath);
    });
    WriteSaveFile(OtherValues(), path_);
    // Cleared at once so later saves in this process do not run a hook that reads these statics.
    SetSaveWriteTestHook(nullptr);
    EXPECT_EQ(seenTemporary, SaveFileBytes(OtherValues()));
    EXPECT_EQ(seenSave, SaveFileBytes(ExampleValues()));
    EXPECT_EQ(ReadBytes(path_), SaveFileBytes(OtherValues()));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ironing.hat"});
}

TEST_F(SaveFileTest, AWriterKilledBeforeTheRenameLeavesThePreviousSave)
{
    WriteSaveFile(ExampleValues(), path_);
    int status = InChild([this] {
        // Killing inside the hook leaves a complete temporary beside the untouched save.
        SetSaveWriteTestHook([](const std::string&) { std::raise(SIGKILL); });
        WriteSaveFile(OtherValues(), path_);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The new save was written in full beside the old one, which is untouched
    EXPECT_EQ(FolderEntries().size(), 2u);
    ExpectSameValues(ReadBack(), ExampleValues());
    EXPECT_EQ(ReadBytes(path_), SaveFileBytes(ExampleValues()));
    // The next save goes through as usual and clears the dead writer's file
    WriteSaveFile(OtherValues(), path_);
    ExpectSameValues(ReadBack(), OtherValues());
    // The dead child's process number is gone, so the next save removes its temporary.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ironing.hat"});
}

TEST_F(SaveFileTest, ATemporaryFileOfAWriterStillRunningIsLeftAlone)
{
    // Our parent (the test runner) is alive; a number past the kernel's
    // largest is certainly gone
    const std::string live = "ironing.hat.tmp." + std::to_string(getppid());
    WriteBytes(folder_ + "/" + live, "half a save");
    WriteBytes(folder_ + "/ironing.hat.tmp.999999999", "half a save");
    // A suffix that is not a number is not taken for a writer's file and is left in place.
    WriteBytes(folder_ + "/ironing.hat.tmp.notanumber", "someone else's");
    WriteSaveFile(ExampleValues(), path_);
    // The save plus the two files that must stay; the file of the gone process was removed.
    std::vector<std::string> expected = {"ironing.hat", live, "ironing.hat.tmp.notanumber"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(), expected);
}

TEST_F(SaveFileTest, ALinkAtThePathIsWrittenThroughToItsTarget)
{
    const std::string elsewhere = root_ + "/synced";
    fs::create_directories(elsewhere);
    WriteSaveFile(ExampleValues(), elsewhere + "/save.hat");
    // A relative link, through a second link
    fs::create_symlink("../../synced/save.hat", folder_ + "/middle.hat");
    fs::create_symlink("middle.hat", path_);
    WriteSaveFile(OtherValues(), path_);
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_TRUE(fs::is_symlink(folder_ + "/middle.hat"));
    EXPECT_EQ(ReadBytes(elsewhere + "/save.hat"), SaveFileBytes(OtherValues()));
    ExpectSameValues(ReadBack(), OtherValues());
    // Only save.hat is in synced, so the temporary made beside the target was renamed over it and
    // both links survive.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

TEST_F(SaveFileTest, ALinkToNothingYetMakesItsTarget)
{
    // A dangling absolute link: the write creates its target and leaves the link in place.
    fs::create_symlink(root_ + "/first.hat", path_);
    WriteSaveFile(OtherValues(), path_);
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(ReadBytes(root_ + "/first.hat"), SaveFileBytes(OtherValues()));
}

TEST_F(SaveFileTest, ASaveMadeReadOnlyIsLeftUnwritten)
{
    WriteSaveFile(ExampleValues(), path_);
    // The folder is still writable and a rename would succeed, yet a read-only save is not
    // replaced.
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    WriteSaveFile(OtherValues(), path_);
    EXPECT_EQ(ReadBytes(path_), SaveFileBytes(ExampleValues()));
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ironing.hat"});
}

TEST_F(SaveFileTest, AWriterKilledAtAnyMomentLeavesOneWholeSave)
{
    // How long one save takes here sets the span the kill points spread over,
    // so they fall before, in and after the first save of each writer
    PersistentValues timing = OtherValues();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) WriteSaveFile(timing, path_);
    const long saveMicros = std::max<long>(
        50, long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() / 20));
    // A fixed seed repeats the delays each run; the real timing still varies with load.
    std::mt19937 gen(5);
    std::uniform_int_distribution<long> delay(0, 2 * saveMicros);
    const int kills = 1000;
    int oldSaves = 0, newSaves = 0, leftTemporary = 0;
    for (int attempt = 0; attempt < kills; ++attempt) {
        // Each round has its own old and new values, so nothing of an
        // earlier round can pass for either
        PersistentValues before = ExampleValues(), after = OtherValues();
        // Even and odd best scores keep each round's old and new saves distinct.
        before.bestScore = 2 * attempt;
        after.bestScore = 2 * attempt + 1;
        WriteSaveFile(before, path_);
        pid_t pid = fork();
        if (pid == 0) {
            // The child saves until it is killed and never returns into the test.
            for (;;) WriteSaveFile(after, path_);
        }
        usleep(useconds_t(delay(gen)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const std::string bytes = ReadBytes(path_);
        if (bytes == SaveFileBytes(before)) ++oldSaves;
        else if (bytes == SaveFileBytes(after)) ++newSaves;
        else FAIL() << "kill " << attempt << " left neither save: " << bytes;
        // Counted rather than failed, since a kill before the rename leaves a temporary.
        leftTemporary += FolderEntries().size() > 1;
    }
    EXPECT_EQ(oldSaves + newSaves, kills);
    // Both outcomes occur, or the kill points missed the save they test
    EXPECT_GT(oldSaves, 0);
    EXPECT_GT(newSaves, 0);
    // One ordinary save clears the temporaries of every killed child.
    WriteSaveFile(ExampleValues(), path_);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"ironing.hat"});
    std::printf("%d kills over 0 to %ld us (one save takes %ld us): %d old saves, %d new saves, "
                "%d left a temporary file\n",
                kills, 2 * saveMicros, saveMicros, oldSaves, newSaves, leftTemporary);
}

//---- A real full disk and a real read-only folder (need a tmpfs mount)

class MountedSaveTest : public SaveFileTest {
protected:
    void SetUp() override
    {
        SaveFileTest::SetUp();
        mountPoint_ = root_ + "/mnt";
        fs::create_directories(mountPoint_);
        // Mounting needs root; size=64k keeps the filling short.
        if (mount("tmpfs", mountPoint_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); needs root";
        mounted_ = true;
        // path_ moves into the mount while folder_ stays outside it.
        path_ = mountPoint_ + "/ironing.hat";
    }
    void TearDown() override
    {
        // A lazy unmount detaches even if something still holds the mount, before root_ is
        // removed.
        if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
        SaveFileTest::TearDown();
    }
    std::vector<std::string> MountEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mountPoint_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string mountPoint_;
    bool mounted_ = false;
};

TEST_F(MountedSaveTest, AFullDiskKeepsThePreviousSaveWhole)
{
    WriteSaveFile(ExampleValues(), path_);
    ASSERT_EQ(ReadBytes(path_), SaveFileBytes(ExampleValues()));
    // Fill every block that is left
    {
        std::FILE* filler = std::fopen((mountPoint_ + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'f');
        // Flushing each 4096-byte block makes the failure surface on this stream; the loop stops
        // at the first short write or failed flush.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {}
        std::fclose(filler);
    }
    ASSERT_EQ(fs::space(mountPoint_).available, 0u);
    // Three tries show repeated failures leave no temporaries piling up.
    for (int i = 0; i < 3; ++i) WriteSaveFile(OtherValues(), path_);
    EXPECT_EQ(ReadBytes(path_), SaveFileBytes(ExampleValues()));
    EXPECT_EQ(MountEntries(), (std::vector<std::string>{"filler", "ironing.hat"}));
    ExpectSameValues(ReadBack(), ExampleValues());
    // Room again, and the next save goes through
    fs::remove(mountPoint_ + "/filler");
    // With room again the save goes through, so the failures left nothing in its way.
    WriteSaveFile(OtherValues(), path_);
    ExpectSameValues(ReadBack(), OtherValues());
}

TEST_F(MountedSaveTest, AReadOnlyFolderKeepsThePreviousSaveWhole)
{
    WriteSaveFile(ExampleValues(), path_);
    // Read-only for root as well, unlike missing write permissions
    ASSERT_EQ(mount(nullptr, mountPoint_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0)
        << std::strerror(errno);
    WriteSaveFile(OtherValues(), path_);
    EXPECT_EQ(ReadBytes(path_), SaveFileBytes(ExampleValues()));
    EXPECT_EQ(MountEntries(), std::vector<std::string>{"ironing.hat"});
    ExpectSameValues(ReadBack(), ExampleValues());
}

} // namespace
