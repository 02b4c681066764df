// The install's key: made at first need with mode 600, read back the same,
// replaced when damaged; signatures that verify only for what was signed;
// base64url as the upload form carries it.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/runtime/ustring.h"
#include "scores/identity.h"
#include "scores/run_upload.h"

namespace {

class KeyFolder : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vb-key-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/identity.key";
    }
    void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
    scores::Identity Load(bool& made)
    {
        scores::Identity id;
        std::string error;
        EXPECT_TRUE(scores::LoadOrMakeIdentity(path, id, made, error)) << error;
        return id;
    }
    std::string folder, path;
};

TEST_F(KeyFolder, MadeOnceWithMode600AndReadBackTheSame)
{
    bool made = false;
    scores::Identity first = Load(made);
    EXPECT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::size_t(info.st_size), scores::kKeyFileBytes);
    scores::Identity again = Load(made);
    EXPECT_FALSE(made);
    EXPECT_EQ(again.publicKey, first.publicKey);
    EXPECT_EQ(again.secretKey, first.secretKey);
}

TEST_F(KeyFolder, ADamagedKeyIsReplacedByANewOne)
{
    bool made = false;
    scores::Identity old = Load(made);
    const struct {
        const char* what;
        std::string bytes;
        mode_t mode;
    } damages[] = {
        {"cut short", "VBKEY\x01" "abc", 0600},
        {"another magic", std::string("XXKEY\x01") + std::string(32, 'k'), 0600},
        {"empty and read-only", "", 0400},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        unlink(path.c_str());
        std::ofstream(path, std::ios::binary) << d.bytes;
        chmod(path.c_str(), d.mode);
        scores::Identity fresh = Load(made);
        EXPECT_TRUE(made);
        EXPECT_NE(fresh.publicKey, old.publicKey);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // A folder in the key's place cannot be replaced: no key, and a reason
    unlink(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((path + "/x").c_str(), 0700), 0);
    scores::Identity none;
    std::string error;
    EXPECT_FALSE(scores::LoadOrMakeIdentity(path, none, made, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(KeyFolder, ASignatureVerifiesOnlyForWhatWasSignedByItsKey)
{
    bool made = false;
    scores::Identity key = Load(made);
    std::string message = scores::UploadMessage(4242, u"Alice", 17, "run bytes");
    auto signature = scores::Sign(key, message);
    EXPECT_TRUE(scores::SignatureValid(key.publicKey, signature, message));
    EXPECT_FALSE(scores::SignatureValid(key.publicKey, signature, scores::UploadMessage(4242, u"Alicia", 17, "run bytes")));
    EXPECT_FALSE(scores::SignatureValid(key.publicKey, signature, scores::UploadMessage(4243, u"Alice", 17, "run bytes")));
    EXPECT_FALSE(scores::SignatureValid(key.publicKey, signature, scores::UploadMessage(4242, u"Alice", 18, "run bytes")));
    // Length-prefixed fields: moving a byte from one field to the next is another message
    EXPECT_NE(scores::UploadMessage(4242, u"Al", 17, "x"), scores::UploadMessage(4242, u"A", 17, "lx"));
}

TEST(Base64Url, RoundTripsAndRefusesWhatNoEncoderMakes)
{
    for (std::string bytes : {std::string(""), std::string("f"), std::string("fo"), std::string("foo"),
                              std::string("\xff\xfe\x00\x01", 4), std::string(1000, '\xfb')}) {
        std::string text = scores::Base64Url(bytes), back;
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        // The form encoding leaves it as it is
        EXPECT_EQ(engine::ToBytes(scores::Thttp::UrlEncode(engine::ToText(text))), text);
        ASSERT_TRUE(scores::FromBase64Url(text, back));
        EXPECT_EQ(back, bytes);
    }
    std::string out;
    EXPECT_FALSE(scores::FromBase64Url("Zm9v+", out));   // outside the alphabet
    EXPECT_FALSE(scores::FromBase64Url("Zm9vY", out));   // a length no encoding has
    EXPECT_FALSE(scores::FromBase64Url("Zh", out));      // bits left over that are not zero
}

} // namespace
