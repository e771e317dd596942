/*
 * Checks how trial credentials and the matching connection profile are kept in the system keyring,
 * with a cache in memory in front of it. Saves and clears change the cache at once and the keyring
 * later, so the tests separate what the store says from what the entries hold. A second store is
 * used wherever a result must come from the keyring and not from the cache. Most tests run on a
 * fake keyring; the last one goes through libsecret.
 */
#include "features/nopay/identity/nopay_trial_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "desktop/secure_storage_plugin.h"
#include "fake/fake_platform.h"
#include "fakes/secret_service.h"
#include "foundation/files.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {

using nlohmann::json;

class NopayTrialStoreTest : public ::testing::Test {
 protected:
  // Runs the fake clock until nothing is left to do and then takes the result; get() rethrows, so
  // a failed task fails the test.
  template <class T>
  T run(Task<T> task) {
    clock.runUntilIdle();
    EXPECT_TRUE(task.done());
    return task.get();
  }
  void run(Task<void> task) {
    clock.runUntilIdle();
    EXPECT_TRUE(task.done());
    task.get();
  }
  // The raw entries, used both to read what was written and to plant damaged texts.
  std::map<std::string, std::string>& keyring() { return platform.keyring->entries; }

  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  NopayTrialStore store;
};

NopayStoredTrial trial42() {
  return {42, "s3cr3t-s3cr3t", "att-1", NopayFlow::b, "arm-2", 1'780'000'000'000};
}

// The stored text is compared exactly, key order included; nlohmann::json would sort the keys by
// default and put "arm" first. The secret may appear in the keyring and in the header value, but
// never in toString().
TEST_F(NopayTrialStoreTest, SavesLoadsAndKeepsTheSecretOutOfItsTexts) {
  EXPECT_FALSE(store.loaded());
  run(store.save(trial42()));
  EXPECT_EQ(keyring().at("nopay.trial"),
            R"({"trial_id":42,"trial_secret":"s3cr3t-s3cr3t","attempt_id":"att-1","flow":"B",)"
            R"("arm":"arm-2","saved_at":1780000000000})");
  NopayTrialStore fresh;
  EXPECT_EQ(fresh.credentials(), std::nullopt);  // does not load
  EXPECT_EQ(run(fresh.load()), trial42());
  const auto credentials = fresh.credentials();
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->headerValue(), "42:s3cr3t-s3cr3t");
  EXPECT_EQ(credentials->toString(), "NopayTrialCredentials(42)");
  EXPECT_EQ(trial42().toString(), "NopayStoredTrial(42)");
}

// Null counts as missing and an unknown flow letter is let through, but a value of the wrong type
// makes the whole text invalid. The secret must not be empty.
TEST_F(NopayTrialStoreTest, ParsesStoredTexts) {
  struct Case {
    const char* text;
    bool parses;
  } cases[] = {
      {R"({"trial_id": 42.7, "trial_secret": "s"})", true},
      {R"({"trial_id": 42, "trial_secret": "s", "flow": null, "arm": null, "saved_at": null})",
       true},
      {R"({"trial_id": 42, "trial_secret": "s", "flow": "Z"})", true},
      {R"({"trial_id": 42, "trial_secret": "s", "flow": 5})", false},
      {R"({"trial_id": 42, "trial_secret": "s", "arm": true})", false},
      {R"({"trial_id": 42, "trial_secret": "s", "saved_at": "1"})", false},
      {R"({"trial_id": "42", "trial_secret": "s"})", false},
      {R"({"trial_id": 42, "trial_secret": ""})", false},
      {"[1]", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NopayStoredTrial::tryParse(c.text).has_value(), c.parses) << c.text;
  }
  // A fractional id is cut to 42. Missing optional fields become an empty attempt id and no save
  // time.
  const auto bare = NopayStoredTrial::tryParse(R"({"trial_id": 42.7, "trial_secret": "s"})");
  EXPECT_EQ(bare->trialId, 42);
  EXPECT_EQ(bare->attemptId, "");
  EXPECT_FALSE(bare->savedAtMs);
  // The store keeps what it is given; a "saved_at" in the future is the readers' concern.
  const auto future = NopayStoredTrial::tryParse(
      R"({"trial_id": 1, "trial_secret": "s", "saved_at": 99999999999999})");
  EXPECT_EQ(future->savedAtMs, 99999999999999);
}

// Valid JSON with a wrongly typed field is enough to have the entry removed, so the next load does
// not meet it again. The store counts as loaded although it found nothing.
TEST_F(NopayTrialStoreTest, AnUnparsableTextIsDeletedByLoad) {
  keyring()["nopay.trial"] = R"({"trial_id": 42, "trial_secret": "s", "flow": 5})";
  EXPECT_EQ(run(store.load()), std::nullopt);
  EXPECT_TRUE(store.loaded());
  EXPECT_EQ(keyring().count("nopay.trial"), 0u);
}

TEST_F(NopayTrialStoreTest, ProfilesBelongToTheirTrial) {
  run(store.saveProfile(8, "pair", json::parse(R"({"payload": "p", "signature": "s"})")));
  // Asking for another trial's profile gives nothing but does not delete it, as the next load for
  // trial 8 shows.
  EXPECT_EQ(run(store.loadProfile(7)), std::nullopt);
  EXPECT_EQ(keyring().count("nopay.trial.profile"), 1u);
  const auto profile = run(store.loadProfile(8));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->mode, "pair");
  EXPECT_EQ(profile->envelope["payload"], "p");
  keyring()["nopay.trial.profile"] = R"({"trial_id": 8, "mode": 1, "envelope": {}})";
  EXPECT_EQ(run(store.loadProfile(8)), std::nullopt);
}

TEST_F(NopayTrialStoreTest, ClearStopsAfterAFailedFirstDelete) {
  run(store.save(trial42()));
  run(store.saveProfile(42, "single", json::object()));
  // The failure hits the delete of the trial entry, and clear() then leaves the profile alone as
  // well, so the two entries stay together. The error is not passed on, and the cache is empty
  // regardless. The second clear() must still reach the keyring although nothing is cached.
  platform.keyring->failNext = 1;
  run(store.clear());
  EXPECT_FALSE(store.cached());
  EXPECT_EQ(keyring().count("nopay.trial"), 1u);
  EXPECT_EQ(keyring().count("nopay.trial.profile"), 1u);
  run(store.clear());
  EXPECT_TRUE(keyring().empty());
}

// Neither task has been given the clock yet when the cache is read, so the cache must change in
// the synchronous part of save() and clear().
TEST_F(NopayTrialStoreTest, ACacheChangesBeforeTheKeyringAnswers) {
  Task<void> saving = store.save(trial42());
  EXPECT_TRUE(store.loaded());
  EXPECT_EQ(store.credentials()->trialId, 42);
  Task<void> clearing = store.clear();
  EXPECT_EQ(store.credentials(), std::nullopt);
  run(std::move(saving));
  run(std::move(clearing));
}

TEST_F(NopayTrialStoreTest, WithoutAKeyringSaveFailsAndNothingGoesToAFile) {
  std::set<std::string> before;
  const auto support = appSupportDir();
  const auto listing = [&] {
    std::set<std::string> names;
    std::error_code ec;
    if (support.ok()) {
      // With an error code a missing directory gives an empty listing instead of an exception.
      for (const auto& e : std::filesystem::recursive_directory_iterator(support.value(), ec)) {
        names.insert(e.path().string());
      }
    }
    return names;
  };
  before = listing();
  platform.keyring->available = false;
  Task<void> saving = store.save(trial42());
  clock.runUntilIdle();
  ASSERT_TRUE(saving.done());
  // The caller learns of the failed write, while the cache keeps the trial for the rest of the
  // run.
  EXPECT_THROW(saving.get(), PlatformException);
  EXPECT_EQ(store.credentials()->trialId, 42);
  EXPECT_EQ(listing(), before);
  NopayTrialStore fresh;
  EXPECT_EQ(run(fresh.load()), std::nullopt);
}

// No platform is set up here, so no storage plugin answers: loading treats that as an empty
// keyring, saving as an error.
TEST(NopayTrialStoreWithoutPlugin, ReadsNothingAndFailsWrites) {
  ScopedFakeScheduler clock;
  NopayTrialStore store;
  Task<std::optional<NopayStoredTrial>> loading = store.load();
  clock.runUntilIdle();
  EXPECT_EQ(loading.get(), std::nullopt);
  Task<void> saving = store.save(trial42());
  clock.runUntilIdle();
  EXPECT_THROW(saving.get(), PlatformException);
}

// The real keyring: a stored trial reads back through libsecret in a fresh store.
TEST(NopayTrialStoreOnGnomeKeyring, ReadsBackAfterARestart) {
  std::string why;
  auto service = fakes::SecretServiceSession::start(&why);
  if (!service) GTEST_SKIP() << why;
  fake::FakePlatform platform;
  // Replaces the fake storage and must come before the first store call, or the test would not
  // touch the real service.
  platform.registry.provide<SecureStorage>(std::make_shared<desktop::LibsecretStorage>());
  // Replies from the service arrive through the real main loop, so the fake clock of the other
  // tests cannot drive this one.
  const auto wait = [](auto task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); }));
    return task;
  };
  NopayTrialStore first;
  wait(first.save(trial42())).get();
  NopayTrialStore second;
  EXPECT_EQ(wait(second.load()).get(), trial42());
  wait(second.clear()).get();
  // A third store is needed because the second one's cache is already empty after clear() and
  // would prove nothing about the keyring.
  NopayTrialStore third;
  EXPECT_EQ(wait(third.load()).get(), std::nullopt);
}

}  // namespace
}  // namespace quelvo
