// Who may look, and which files a page may play.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "web/recording_files.h"
#include "web/web_access.h"

namespace ltr {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(WebAccess, SecretsLoopbackCookiesAndBearerHeaders) {
  EXPECT_TRUE(sameSecret("s3cret", "s3cret"));
  for (const char* wrong : {"", "s3cre", "s3cret!", "S3cret", "s3cres"}) EXPECT_FALSE(sameSecret(wrong, "s3cret")) << wrong;
  EXPECT_FALSE(sameSecret("", ""));  // no secret set lets nobody in

  for (const char* a : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) EXPECT_TRUE(isLoopbackAddress(a)) << a;
  for (const char* a : {"0.0.0.0", "::", "192.168.1.5", "10.127.0.1", "example.org", ""})
    EXPECT_FALSE(isLoopbackAddress(a)) << a;

  EXPECT_EQ(cookieValue("a=1; ltrweb_session=abc ; b=2", "ltrweb_session"), "abc");
  EXPECT_EQ(cookieValue("xltrweb_session=abc", "ltrweb_session"), "");
  EXPECT_EQ(cookieValue("", "ltrweb_session"), "");
  EXPECT_EQ(bearerToken("Bearer tok en"), "tok en");
  EXPECT_EQ(bearerToken("bearer tok"), "tok");
  EXPECT_EQ(bearerToken("Basic dG9rOg=="), "");
  EXPECT_EQ(bearerToken("Bearer "), "");

  const std::string a = randomSecret(), b = randomSecret();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
}

TEST(WebAccess, EachAddressHasItsOwnBucketThatRefills) {
  RateLimit limit(10.0, 3.0, 2);
  const auto t0 = RateLimit::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.allow("10.0.0.1", t0));
  EXPECT_FALSE(limit.allow("10.0.0.1", t0));
  EXPECT_TRUE(limit.allow("10.0.0.2", t0));  // another address is not held up
  EXPECT_TRUE(limit.allow("10.0.0.1", t0 + 100ms));
  EXPECT_FALSE(limit.allow("10.0.0.1", t0 + 100ms));
  // A third address pushes out the one heard from longest ago, which then starts full.
  EXPECT_TRUE(limit.allow("10.0.0.3", t0 + 200ms));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.allow("10.0.0.2", t0 + 200ms));
}

TEST(RecordingFiles, OnlyRegularFilesInsideTheFolderWhateverThePathSays) {
  testing::TempDir dir("web-recordings");
  const fs::path root = dir / "rec";
  fs::create_directories(root / "2026" / "12");
  testing::writeFile(root / "2026" / "12" / "call.flac", "fLaC");
  testing::writeFile(root / "2026" / "12" / "call.json", "{}");
  testing::writeFile(root / "notes.txt", "x");
  testing::writeFile(dir / "secret.flac", "fLaC");
  fs::create_directories(dir / "outside");
  testing::writeFile(dir / "outside" / "o.flac", "fLaC");
  fs::create_symlink(dir / "secret.flac", root / "link.flac");
  fs::create_symlink(dir / "outside", root / "linkdir");
  fs::create_symlink(root / "2026" / "12" / "call.flac", root / "inside.flac");
  fs::create_directories(dir / "rec-other");
  testing::writeFile(dir / "rec-other" / "x.flac", "fLaC");

  EXPECT_EQ(recordingFile(root, "2026/12/call.flac"), fs::canonical(root / "2026/12/call.flac"));
  EXPECT_TRUE(recordingFile(root, "2026/12/call.json"));
  EXPECT_TRUE(recordingFile(root, "/2026/12/call.flac"));  // a leading slash is still inside
  EXPECT_TRUE(recordingFile(root, "inside.flac"));          // a link that stays inside
  for (const std::string& bad : std::vector<std::string>{"../secret.flac", "2026/../../secret.flac", "link.flac", "linkdir/o.flac", "../rec-other/x.flac",
                                                        (dir / "secret.flac").string(), "2026", ".", "", "notes.txt", "missing.flac", std::string("call\0.flac", 10)})
    EXPECT_FALSE(recordingFile(root, bad)) << bad;
  EXPECT_FALSE(recordingFile("", "2026/12/call.flac"));
  EXPECT_FALSE(recordingFile(dir / "no-such-folder", "x.flac"));
}

}  // namespace
}  // namespace ltr
