// The session store: the keyring through a fake "secret-tool" on a test PATH, and the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_secret_tool.h"
#include "fakes/unsigned_jwt.h"
#include "internal/api/claims.h"
#include "internal/base/files.h"
#include "internal/tokens/store.h"
#include "temp_dir.h"

using namespace quelvovpn;
using test::ScopedEnv;
using test::TempDir;

namespace {

struct Keyring {
  // Declared first because userDir is built from it. Members are destroyed in reverse, so the
  // environment is restored before the directory goes.
  TempDir dir;
  ScopedEnv env;
  std::string userDir = dir.file("user");
  explicit Keyring(bool installed = true) {
    if (installed) {
      dir.write("bin/secret-tool", test::kFakeSecretTool);
      ::chmod(dir.file("bin/secret-tool").c_str(), 0755);
    }
    // With the fake installed, write() has already made this directory; the call is for the other
    // case, where PATH would name a missing one.
    base::mkdirAll(dir.file("bin"), 0700);
    // Without the fake, the system's directories stay off PATH so a real secret-tool (and the
    // session bus behind it) can never answer.
    const std::string path = installed ? dir.file("bin") + ":/usr/bin:/bin" : dir.file("bin");
    env.set("PATH", path).set("FAKE_KEYRING", dir.file("entry")).unset("FAKE_KEYRING_MODE");
    env.unset("DBUS_SESSION_BUS_ADDRESS");
  }
  std::string tokensFile() const { return userDir + "/tokens.json"; }
};

tokens::Tokens session(const std::string& refresh = "r1") {
  tokens::Tokens t;
  // Only has the shape of a token, with no claims to read. AccessExpiry is left alone too, which
  // is why the year 1 appears in the saved text.
  t.Access = "a.b.c";
  t.Refresh = refresh;
  t.Email = "me@example.com";
  t.LoginMethod = "password";
  return t;
}

}  // namespace

TEST(TokenStore, KeyringHoldsTheSessionAsCompactJsonAndRemovesAnOldFile) {
  Keyring k;
  base::mkdirAll(k.userDir, 0700);
  // Plants an old file so that saving to the keyring has something to remove.
  k.dir.write("user/tokens.json", "{}");
  auto store = tokens::Open(k.userDir);
  EXPECT_EQ(store->Describe(), "libsecret keyring (secret-tool)");
  ASSERT_FALSE(store->Save(session()));
  EXPECT_FALSE(base::fileExists(k.tokensFile()));
  const std::string secret = k.dir.read("entry");
  // The keyring gets one line without a final newline. Unset times are still written, as year 1,
  // but the empty client id is left out.
  EXPECT_EQ(
      secret,
      R"({"access_token":"a.b.c","refresh_token":"r1","email":"me@example.com","login_method":"password",)"
      R"("access_expiry":"0001-01-01T00:00:00Z","saved_at":"0001-01-01T00:00:00Z"})");
  const std::string log = k.dir.read("entry.log");
  // The words after the label are an attribute name and its value; a lookup has to use the same
  // pair to find the entry.
  EXPECT_NE(log.find("store --label QuelvoVPN command line service com.quelvovpn.desktop.cli\n"),
            std::string::npos)
      << log;
  auto back = store->Load();
  ASSERT_TRUE(back.ok()) << back.error().text();
  EXPECT_EQ(back->Refresh, "r1");
  EXPECT_EQ(store->Describe(), "libsecret keyring (secret-tool)");
}

TEST(TokenStore, UnreachableKeyringFallsBackToAPrivateFile) {
  Keyring k;
  // Set before Open, so the keyring is unreachable from the start.
  k.env.set("FAKE_KEYRING_MODE", "down");
  auto store = tokens::Open(k.userDir);
  ASSERT_FALSE(store->Save(session()));
  EXPECT_EQ(store->Describe(), "file " + k.tokensFile());
  struct stat st {};
  ASSERT_EQ(::stat(k.tokensFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = k.dir.read("user/tokens.json");
  // Unlike the compact keyring entry, the file is indented and ends with a newline.
  EXPECT_EQ(text.rfind("{\n  \"access_token\": \"a.b.c\",\n", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(store->Load()->Email, "me@example.com");
}

TEST(TokenStore, StoreOpenedOnUseProbesTheKeyringOnlyWhenFirstUsed) {
  Keyring k;
  k.env.set("FAKE_KEYRING_MODE", "down");
  auto store = tokens::OpenOnUse(k.userDir);
  // The fake logs its calls, so a missing log shows that opening the store did not run it.
  EXPECT_FALSE(base::fileExists(k.dir.file("entry.log")));  // nothing ran yet
  ASSERT_FALSE(store->Save(session()));
  EXPECT_EQ(store->Describe(), "file " + k.tokensFile());
  // One probe, then the file store for the rest of the run.
  EXPECT_EQ(k.dir.read("entry.log"), "lookup service com.quelvovpn.desktop.cli\n");
}

TEST(TokenStore, KeyringThatRefusesToStoreSendsTheSessionToTheFile) {
  Keyring k;
  auto store = tokens::Open(k.userDir);
  // Set after Open, so the keyring looks usable and only the store command fails. The session must
  // then move to the file.
  k.env.set("FAKE_KEYRING_MODE", "storefail");
  ASSERT_FALSE(store->Save(session()));
  EXPECT_EQ(store->Describe(), "file " + k.tokensFile());
  EXPECT_TRUE(base::fileExists(k.tokensFile()));
  // And when the file cannot be written either, the keyring's message is the error.
  auto noDir = tokens::Open(k.dir.file("user/tokens.json/sub"));
  k.env.set("FAKE_KEYRING_MODE", "storefail");
  // This user directory would lie below tokens.json, which is a regular file, so it cannot be
  // created. With both places failing, the error is the one the keyring gave.
  EXPECT_EQ(noDir->Save(session()).text(), "store refused");
}

TEST(TokenStore, KeyringEntryThatIsNotASessionGivesWayToTheFile) {
  // One entry does not parse; the other parses but has an empty refresh token. Each gets a new
  // Keyring, so nothing carries over from the round before.
  for (const char* entry : {"not json", R"({"access_token":"x","refresh_token":""})"}) {
    Keyring k;
    k.dir.write("entry", entry);
    // Writes the file directly, past the keyring, so the "r1" default cannot be mistaken for it.
    tokens::FileStore(k.tokensFile()).Save(session("from-file"));
    auto store = tokens::Open(k.userDir);
    auto t = store->Load();
    ASSERT_TRUE(t.ok()) << entry;
    EXPECT_EQ(t->Refresh, "from-file");
    EXPECT_EQ(store->Describe(), "file " + k.tokensFile());
  }
}

TEST(TokenStore, FileStoreStatesOfTheSession) {
  Keyring k(/*installed=*/false);
  auto store = tokens::Open(k.userDir);
  EXPECT_EQ(store->Describe(), "file " + k.tokensFile());
  EXPECT_TRUE(base::is(store->Load().error(), tokens::ErrNotSignedIn));
  base::mkdirAll(k.userDir, 0700);
  // An access token alone is not a session: an empty refresh token counts as not signed in, the
  // same answer as for a missing file.
  k.dir.write("user/tokens.json", R"({"access_token":"a","refresh_token":""})");
  EXPECT_TRUE(base::is(store->Load().error(), tokens::ErrNotSignedIn));
  k.dir.write("user/tokens.json", "{broken");
  // Damaged JSON is a different error from being signed out, and it names the file.
  EXPECT_EQ(store->Load().error().text().rfind(k.tokensFile() + " is corrupt: ", 0), 0u);
  ASSERT_FALSE(store->Clear());
  ASSERT_FALSE(store->Clear());  // a missing file is success
}

// An access token's expiry beyond the clock's range is kept as its end, in a form the store
// reads back: the session survives.
TEST(TokenStore, AnExpiryFarAwayIsSavedInAFormItReadsBack) {
  Keyring k(/*installed=*/false);
  auto store = tokens::Open(k.userDir);
  for (const std::int64_t exp :
       {std::int64_t{253402300800}, INT64_MAX, INT64_MIN + 1, std::int64_t{-1}}) {
    tokens::Tokens t = session();
    t.Access = quelvo::fakes::makeUnsignedJwt({.exp = exp});
    t.AccessExpiry = api::AccessExpiry(t.Access);
    ASSERT_FALSE(store->Save(t)) << exp;
    const auto back = store->Load();
    ASSERT_TRUE(back.ok()) << exp << ": " << back.error().text();
    // Compares with what AccessExpiry made of the claim, not with exp itself, so this checks the
    // round trip through the file.
    EXPECT_EQ(back->AccessExpiry.unix, t.AccessExpiry.unix) << exp;
  }
  // Converting to the wall clock stops at its largest value instead of overflowing.
  EXPECT_EQ(api::AccessExpiry(quelvo::fakes::makeUnsignedJwt({.exp = 253402300800})).toWall(),
            base::WallTime::max());
}

TEST(TokenStore, AFailingKeyringClearIsReportedAndTheFileStillGoes) {
  Keyring k;
  auto store = tokens::Open(k.userDir);
  k.env.set("FAKE_KEYRING_MODE", "clearfail");
  // The keyring is the store in use, but a file is planted as well, since Clear has to deal with
  // both.
  tokens::FileStore(k.tokensFile()).Save(session());
  const base::Error err = store->Clear();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.text(), "clearing the keyring: clear refused");
  // The keyring's failure must not end Clear early, or a usable session would stay on disk.
  EXPECT_FALSE(base::fileExists(k.tokensFile()));
}

TEST(TokenStore, WithoutAUserDirectoryNothingIsWrittenToTheWorkingDirectory) {
  TempDir cwd;
  ScopedEnv env;
  // PATH names an empty directory, so no secret-tool can be found, and no variable offers a user
  // directory.
  env.set("PATH", cwd.path()).unset("HOME").unset("QUELVOVPN_HOME").unset("XDG_CONFIG_HOME");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  // A relative "tokens.json" would now land in the directory checked below.
  ASSERT_EQ(::chdir(cwd.path().c_str()), 0);
  auto store = tokens::Open("");
  const base::Error err = store->Save(session());
  EXPECT_TRUE(err);
  EXPECT_FALSE(base::fileExists(cwd.file("tokens.json")));
  EXPECT_TRUE(base::is(store->Load().error(), tokens::ErrNotSignedIn));
  // Goes back before cwd is destroyed; later tests would otherwise run in a removed directory.
  ASSERT_EQ(::chdir(old), 0);
}
