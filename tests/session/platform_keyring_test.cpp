/*
 * Runs a session store over the platform's default keyring and checks where the session lands. A
 * working keyring receives it and no file appears; an unavailable one moves the store to its file.
 */
#include "fake/fake_platform.h"
#include "foundation/files.h"
#include "store_fixture.h"

namespace quelvo::testing {
namespace {

class PlatformKeyringTest : public StoreTest {
 protected:
  // Asks for the default storage at the time of the call, so the fake platform has to exist before
  // this runs.
  std::shared_ptr<SessionStore> storeOverDefault() {
    SessionStore::Options o;
    o.storage = defaultSessionSecureStorage();
    o.directory = [this]() -> std::optional<std::string> { return dir.str(); };
    return std::make_shared<SessionStore>(std::move(o));
  }
  Task<bool> commit(const std::shared_ptr<SessionStore>& store) {
    return store->commitSession("A1", std::nullopt, SavedSessionEntry{"e", "A1", "R1"}, {}, {},
                                "R1");
  }
};

TEST_F(PlatformKeyringTest, TheRegistrysKeyringServesTheStoreAndItsRefusalsMoveItToTheFile) {
  EXPECT_EQ(defaultSessionSecureStorage(), nullptr);  // no platform: the file alone
  fake::FakePlatform platform;
  auto store = storeOverDefault();
  EXPECT_TRUE(run(commit(store)));
  EXPECT_EQ(platform.keyring->entries["access_token"], "A1");
  EXPECT_FALSE(fileExists(sessionFile()));

  // No Secret Service: the keyring's "unavailable" is a failed write like any other.
  platform.keyring->entries.clear();
  platform.keyring->available = false;
  // A fresh store, so the move to the file is decided by this commit alone.
  auto other = storeOverDefault();
  EXPECT_TRUE(run(commit(other)));
  EXPECT_TRUE(other->fileOnly());
  // Tokens in the file must be readable and writable by the owner only.
  EXPECT_EQ(fileMode(sessionFile()), 0600);
  EXPECT_EQ(run(other->read("refresh_token")), "R1");
}

}  // namespace
}  // namespace quelvo::testing
