// The real binary and its save file: written at the title, kept between
// runs, and forced to "Dag Nabbit" when the art is not the shipped art.
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "scores/save_file.h"
#include "tests/support/game_window.h"
#include "tests/support/process.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

void RunAndQuit(const std::string& folder, const std::string& binary = "varnick-bozzle",
                const std::vector<std::string>& env = {})
{
    GameWindow game;
    if (!StartGame(game, folder + "/" + binary, env)) {
        Kill(game.process);
        return;
    }
    EXPECT_EQ(QuitFromTitle(game), 0) << game.process.stderrText;
}

scores::PersistentValues ReadSaveAt(const std::string& path)
{
    scores::PersistentValues values;
    values.playerName = u"(not read)";
    scores::ReadSaveFile(values, [] { return -1; }, path);
    return values;
}

scores::PersistentValues ReadBack(const std::string& folder) { return ReadSaveAt(folder + "/system/m013/ironing.hat"); }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The game as `cmake --install` lays it out under a prefix: the program in
// games/, the shipped files in share/games/varnick-bozzle/, which nobody
// may write
std::string InstalledLayout()
{
    char folder[] = "/tmp/vb-e2e-XXXXXX";   // RemoveFolder's pattern
    const std::string prefix = mkdtemp(folder) ? folder : "";
    RunCommand(std::string("'") + VB_CMAKE + "' --install '" + VB_BINARY_DIR + "' --component game --prefix '" + prefix +
               "' > /dev/null && mkdir -p '" + prefix + "/home' && chmod -R a-w '" + prefix + "/share'");
    EXPECT_TRUE(Exists(prefix + "/games/varnick-bozzle") && Exists(prefix + "/share/games/varnick-bozzle/system/m013"))
        << "cmake --install did not lay out " << prefix;
    return prefix;
}

// The same pixels in other bytes: a text chunk after the header, which any
// reader skips, moves every later byte
void AddTextChunk(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string body = std::string("tEXt") + "Comment" + '\0' + "edited";
    unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    std::string chunk;
    for (int shift : {24, 16, 8, 0}) chunk += char((body.size() - 4) >> shift);
    chunk += body;
    for (int shift : {24, 16, 8, 0}) chunk += char(crc >> shift);
    png.insert(8 + 25, chunk);   // signature, then the 25-byte header chunk
    std::ofstream(path, std::ios::binary) << png;
}

TEST(SaveFile, TheFirstRunWritesTheStartValues)
{
    std::string folder = CopyStageFolder();
    RunAndQuit(folder);
    scores::PersistentValues saved = ReadBack(folder);
    EXPECT_EQ(saved.playerName, u"Player");
    EXPECT_EQ(saved.bestScore, 0);
    EXPECT_GT(saved.playerId, 0);
    EXPECT_EQ(saved.screenDepth, 0);
    EXPECT_EQ(saved.musicOn, 1);
    EXPECT_EQ(saved.rendererChoice, 1);
    // The next run keeps the number it was given
    RunAndQuit(folder);
    EXPECT_EQ(ReadBack(folder).playerId, saved.playerId);
    RemoveFolder(folder);
}

TEST(SaveFile, ArtThatIsNotTheShippedArtForcesTheNameAndZero)
{
    std::string folder = CopyStageFolder();
    scores::PersistentValues before;
    before.playerName = u"Alice";
    before.bestScore = 900;
    before.playerId = 4242;
    scores::WriteSaveFile(before, folder + "/system/m013/ironing.hat");
    AddTextChunk(folder + "/system/m013/gfx.png");
    RunAndQuit(folder);
    scores::PersistentValues after = ReadBack(folder);
    EXPECT_EQ(after.playerName, u"Dag Nabbit");
    EXPECT_EQ(after.bestScore, 0);
    EXPECT_EQ(after.playerId, 4242);
    RemoveFolder(folder);
}

TEST(SaveFile, AnInstalledGameSavesInThePlayersDataFolder)
{
    std::string prefix = InstalledLayout();
    const std::string home = prefix + "/home";
    const std::string save = home + "/.local/share/varnick-bozzle/ironing.hat";
    RunAndQuit(prefix, "games/varnick-bozzle", {"HOME=" + home, "XDG_DATA_HOME="});
    ASSERT_TRUE(Exists(save));
    EXPECT_FALSE(Exists(prefix + "/share/games/varnick-bozzle/system/m013/ironing.hat"));
    scores::PersistentValues first = ReadSaveAt(save);
    EXPECT_EQ(first.playerName, u"Player");
    EXPECT_GT(first.playerId, 0);

    // What is saved there is read back at the next start
    first.playerName = u"Zed";
    first.bestScore = 70;
    scores::WriteSaveFile(first, save);
    RunAndQuit(prefix, "games/varnick-bozzle", {"HOME=" + home, "XDG_DATA_HOME="});
    scores::PersistentValues second = ReadSaveAt(save);
    EXPECT_EQ(second.playerName, u"Zed");
    EXPECT_EQ(second.bestScore, 70);
    EXPECT_EQ(second.playerId, first.playerId);

    // The data folder the desktop names wins over the home folder's
    RunAndQuit(prefix, "games/varnick-bozzle", {"HOME=" + home, "XDG_DATA_HOME=" + prefix + "/xdg"});
    EXPECT_TRUE(Exists(prefix + "/xdg/varnick-bozzle/ironing.hat"));
    RunCommand("chmod -R u+w '" + prefix + "'");
    RemoveFolder(prefix);
}

TEST(SaveFile, WithNowhereToSaveTheGameStillRuns)
{
    std::string prefix = InstalledLayout();
    RunAndQuit(prefix, "games/varnick-bozzle", {"HOME=/proc/no-such-home", "XDG_DATA_HOME="});
    RunAndQuit(prefix, "games/varnick-bozzle", {"HOME=", "XDG_DATA_HOME="});
    RunCommand("chmod -R u+w '" + prefix + "'");
    RemoveFolder(prefix);
}

// The save folder on a tmpfs of its own, so it can really fill up or turn
// read-only (both hold for root too). A save with player number 0 gets a new
// number at the start, which the title saves: the bytes change when the save
// goes through, and must stay as they were when it cannot.
TEST(SaveFile, OnAFullDiskOrAReadOnlyFolderTheGamePlaysOnAndThePreviousSaveStaysWhole)
{
    enum class Fault { None, FullDisk, ReadOnly };
    const struct {
        const char* what;
        Fault fault;
    } cases[] = {{"no fault", Fault::None}, {"full disk", Fault::FullDisk}, {"read-only folder", Fault::ReadOnly}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = CopyStageFolder();
        const std::string m013 = folder + "/system/m013";
        RunCommand("mv '" + m013 + "' '" + m013 + ".shipped' && mkdir '" + m013 + "'");
        if (mount("tmpfs", m013.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0755") != 0) {
            const int error = errno;
            RemoveFolder(folder);
            GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(error) << "); needs root";
        }
        // Unmounted and removed however the case ends
        struct Cleanup {
            std::string mountPoint, folder;
            ~Cleanup()
            {
                umount2(mountPoint.c_str(), MNT_DETACH);
                RemoveFolder(folder);
            }
        } cleanup{m013, folder};
        RunCommand("cp -r '" + m013 + ".shipped/.' '" + m013 + "/'");
        scores::PersistentValues before;
        before.playerName = u"Alice";
        before.bestScore = 900;
        before.playerId = 0;
        const std::string save = m013 + "/ironing.hat";
        scores::WriteSaveFile(before, save);
        const std::string bytesBefore = scores::SaveFileBytes(before);
        ASSERT_EQ(RunCommand("cat '" + save + "'"), bytesBefore);
        if (c.fault == Fault::FullDisk) {
            RunCommand("cd '" + m013 + "' && dd if=/dev/zero of=filler bs=4096 2>/dev/null; sync");
            struct statvfs space {};
            ASSERT_EQ(statvfs(m013.c_str(), &space), 0);
            ASSERT_EQ(space.f_bavail, 0u);
        }
        if (c.fault == Fault::ReadOnly) {
            EXPECT_EQ(mount(nullptr, m013.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0)
                << std::strerror(errno);
        }
        const std::string entries = RunCommand("ls -A '" + m013 + "'");
        const std::vector<std::string> home = {"HOME=" + folder + "/home", "XDG_DATA_HOME="};
        const std::string dataSave = folder + "/home/.local/share/varnick-bozzle/ironing.hat";

        RunAndQuit(folder, "varnick-bozzle", home);
        const std::string bytesAfter = RunCommand("cat '" + save + "'");
        scores::PersistentValues after = ReadBack(folder);
        if (c.fault == Fault::None) {
            EXPECT_NE(bytesAfter, bytesBefore);
            EXPECT_GT(after.playerId, 0);
        } else {
            EXPECT_EQ(bytesAfter, bytesBefore);
            EXPECT_EQ(RunCommand("ls -A '" + m013 + "'"), entries);   // no half-written file left
        }
        EXPECT_EQ(after.playerName, u"Alice");
        EXPECT_EQ(after.bestScore, 900);
        if (c.fault != Fault::ReadOnly) {
            EXPECT_FALSE(Exists(dataSave));
            continue;
        }
        // The folder that cannot be written handed its save to the data
        // folder, which the game wrote from then on (a new player number)...
        scores::PersistentValues handed = ReadSaveAt(dataSave);
        EXPECT_EQ(handed.playerName, u"Alice");
        EXPECT_EQ(handed.bestScore, 900);
        EXPECT_GT(handed.playerId, 0);
        // ...and keeps: the portable save is not read again over it
        handed.playerName = u"Zed";
        scores::WriteSaveFile(handed, dataSave);
        RunAndQuit(folder, "varnick-bozzle", home);
        EXPECT_EQ(ReadSaveAt(dataSave).playerName, u"Zed");
        EXPECT_EQ(ReadBack(folder).playerName, u"Alice");
    }
}

} // namespace
