// Verified runs on the real server binary, on both stores: signed uploads
// of the committed runs are replayed and enter the board marked verified,
// anyone can download a top-ten run, and forgeries, changed runs, other
// keys, stale uploads and damaged forms are refused with nothing stored.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/runtime/ustring.h"
#include "scores/identity.h"
#include "scores/run_file.h"
#include "scores/run_upload.h"
#include "server/run_verifier.h"
#include "tests/server/raw_client.h"
#include "tests/server/server_client.h"
#include "tests/server/server_process.h"

using namespace testsupport;

namespace {

const std::string kRuns = std::string(VB_SOURCE_DIR) + "/tests/replay/runs/";
const std::string kArt = std::string(VB_STAGE_DIR) + "/system/m013";

std::string RunBytes(const char* name)
{
    std::ifstream in(kRuns + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int TotalOf(const std::string& run)
{
    play::RunRecording r;
    std::string error;
    return scores::DecodeRun(run, r, error) ? r.outcome.total : -1;
}

class VerifiedServer : public testing::TestWithParam<Store> {
protected:
    void SetUp() override
    {
        UseFreshStore(server, GetParam());
        ASSERT_TRUE(server.Start({"--verified", "--rate-limit", "0", "--upload-rate-limit", "0", "--art", kArt}))
            << server.Log();
        MakeKey(alice, "alice.key");
        MakeKey(mallory, "mallory.key");
    }
    void MakeKey(scores::Identity& identity, const char* file)
    {
        bool made = false;
        std::string error;
        ASSERT_TRUE(scores::LoadOrMakeIdentity(server.folder + "/" + file, identity, made, error)) << error;
    }
    // The status the server answers an upload with
    int Upload(const scores::Identity& who, int id, const std::string& name, const std::string& run)
    {
        std::vector<std::u16string> names, values;
        scores::UploadForm(id, engine::ToText(name), ++stamp, run, who, names, values);
        return PostForm(names, values);
    }
    int PostForm(const std::vector<std::u16string>& names, const std::vector<std::u16string>& values)
    {
        std::string body;
        for (size_t i = 0; i < names.size(); ++i)
            body += (i ? "&" : "") + engine::ToBytes(scores::Thttp::UrlEncode(names[i])) + "=" +
                    engine::ToBytes(scores::Thttp::UrlEncode(values[i]));
        return PostBody(body);
    }
    int PostBody(const std::string& body)
    {
        std::string request = "POST /runs HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        // A replay of the ten-minute run takes seconds in the sanitized
        // build on a busy machine; the wait is for the answer, however long
        return SendRaw(server.port, request, nullptr, "127.0.0.1", true, 60).status;
    }
    std::string Json() { return Body(SendRaw(server.port, GetRequest("/board.json"))); }

    ServerProcess server;
    scores::Identity alice, mallory;
    std::int64_t stamp = 1000;
};

TEST_P(VerifiedServer, ASignedRunEntersTheBoardVerifiedAndCanBeDownloaded)
{
    std::string run = RunBytes("run05.vbrun");
    ASSERT_EQ(Upload(alice, 4242, "Alice", run), 200) << server.Log();
    std::string json = Json();
    EXPECT_NE(json.find("\"name\":\"Alice\",\"best\":" + std::to_string(TotalOf(run)) + ",\"verified\":true"),
              std::string::npos) << json;
    // The game's exchange reads the same board
    EXPECT_EQ(Board(ExchangeBest(server.port, 4242, 1)), "Alice|" + std::to_string(TotalOf(run)));
    RawReply download = SendRaw(server.port, GetRequest("/runs/1"));
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(Body(download), run);
    EXPECT_EQ(SendRaw(server.port, GetRequest("/runs/2")).status, 404);
    EXPECT_EQ(SendRaw(server.port, GetRequest("/runs/11")).status, 404);
    std::string page = Body(SendRaw(server.port, GetRequest("/")));
    EXPECT_NE(page.find("<a href=\"/runs/1\">verified</a>"), std::string::npos) << page;
}

TEST_P(VerifiedServer, EveryCommittedRunIsAcceptedAtItsTotal)
{
    int id = 100;
    for (const char* name : {"run01.vbrun", "run02.vbrun", "run03.vbrun", "run04.vbrun", "run05.vbrun",
                             "run06.vbrun", "run07.vbrun", "run08.vbrun", "run09.vbrun", "run10.vbrun"}) {
        SCOPED_TRACE(name);
        std::string run = RunBytes(name);
        ++id;
        EXPECT_EQ(Upload(alice, id, "P" + std::to_string(id), run), 200) << server.Log();
        EXPECT_NE(Json().find("\"name\":\"P" + std::to_string(id) + "\",\"best\":" + std::to_string(TotalOf(run)) +
                              ",\"verified\":true"),
                  std::string::npos) << Json();
    }
}

TEST_P(VerifiedServer, ForgeriesAndChangesAreRefusedAndTheBoardStaysAsItWas)
{
    std::string run = RunBytes("run02.vbrun");
    ASSERT_EQ(Upload(alice, 4242, "Alice", run), 200) << server.Log();
    const std::string board = Json();

    // The plain exchange claiming 99,999,999, and renaming the owned row
    EXPECT_EQ(ExchangeBest(server.port, 777, 99999999).status, 200);
    EXPECT_EQ(Exchange(server.port, "Mallory|4242|99999999|").status, 200);
    // A run with one frame of input changed: the shots' frames moved
    play::RunRecording changed;
    std::string error;
    ASSERT_TRUE(scores::DecodeRun(run, changed, error));
    for (auto& in : changed.frames)
        if (in.hits) in.mouseY += 200;
    EXPECT_EQ(Upload(alice, 4242, "Alice", scores::EncodeRun(changed)), 422);
    // The claim raised without the play
    changed = {};
    ASSERT_TRUE(scores::DecodeRun(run, changed, error));
    changed.outcome.total = 99999999;
    EXPECT_EQ(Upload(alice, 4242, "Alice", scores::EncodeRun(changed)), 422);
    // The owner's run, signed by another key, for the owned number
    EXPECT_EQ(Upload(mallory, 4242, "Mallory", run), 403);
    // An old upload sent again
    std::vector<std::u16string> names, values;
    scores::UploadForm(4242, u"Old", 5, run, alice, names, values);
    EXPECT_EQ(PostForm(names, values), 409);
    // A signature of other fields
    scores::UploadForm(4242, u"Alice", ++stamp, run, alice, names, values);
    values[1] = u"Mallory";
    EXPECT_EQ(PostForm(names, values), 403);
    // Damaged forms and runs
    scores::UploadForm(4242, u"Alice", ++stamp, run.substr(0, run.size() - 3), alice, names, values);
    EXPECT_EQ(PostForm(names, values), 400);
    EXPECT_EQ(PostBody("id=4242&name=Alice"), 400);
    EXPECT_EQ(PostBody("this is no form"), 400);
    EXPECT_EQ(PostBody(std::string(::server::kMaxUploadBodyBytes + 10, 'a')), 413);
    EXPECT_EQ(SendRaw(server.port, GetRequest("/runs")).status, 405);
    EXPECT_EQ(Json(), board);
    EXPECT_EQ(Board(ExchangeBest(server.port, 1, 1)), "Alice|" + std::to_string(TotalOf(run)));
}

TEST_P(VerifiedServer, TheOwnerRenamesWithASignedUploadAndKeepsTheBetterRun)
{
    std::string better = RunBytes("run05.vbrun"), worse = RunBytes("run01.vbrun");
    ASSERT_GT(TotalOf(better), TotalOf(worse));
    ASSERT_EQ(Upload(alice, 4242, "Alice", better), 200);
    // A name change through the exchange alone does nothing
    Exchange(server.port, "Alicia|4242|" + std::to_string(TotalOf(better)));
    EXPECT_EQ(Board(ExchangeBest(server.port, 1, 1)), "Alice|" + std::to_string(TotalOf(better)));
    // Signed, with a lesser run: the name changes, the better run stays
    ASSERT_EQ(Upload(alice, 4242, "Alicia", worse), 200);
    EXPECT_EQ(Board(ExchangeBest(server.port, 1, 1)), "Alicia|" + std::to_string(TotalOf(better)));
    EXPECT_EQ(Body(SendRaw(server.port, GetRequest("/runs/1"))), better);
}

INSTANTIATE_TEST_SUITE_P(BothStores, VerifiedServer, testing::Values(Store::Sqlite, Store::Postgres), StoreName);

// Uploads have a budget of their own, and a new board is a verified one
TEST(VerifiedServerLimits, UploadsPerAddressAreLimitedAndANewBoardIsVerified)
{
    ServerProcess server;
    server.legacyExchange = false;
    ASSERT_TRUE(server.Start({"--upload-rate-limit", "2", "--art", kArt})) << server.Log();
    EXPECT_NE(server.Log().find("a verified board"), std::string::npos) << server.Log();
    std::string body = "id=1&name=A&stamp=1&run=x&key=x&sig=x";
    std::string request = "POST /runs HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(SendRaw(server.port, request).status, 400);
    EXPECT_EQ(SendRaw(server.port, request).status, 400);
    EXPECT_EQ(SendRaw(server.port, request).status, 429);
    // The exchange still answers: its budget is another
    EXPECT_EQ(ExchangeBest(server.port, 9, 10).status, 200);
    // A board made before there were verified runs stays as it was until told
    ServerProcess old;
    ASSERT_TRUE(old.Start({"--art", kArt})) << old.Log();
    ASSERT_EQ(old.Stop(), 0);
    old.legacyExchange = false;
    ASSERT_TRUE(old.Start({"--art", kArt})) << old.Log();
    EXPECT_NE(old.Log().find("an unverified board"), std::string::npos) << old.Log();
    EXPECT_EQ(old.Log().find("a verified board"), std::string::npos) << old.Log();
}

} // namespace
