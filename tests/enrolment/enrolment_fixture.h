/*
 * Builds the surroundings an enrolment test runs in and takes them down afterwards. SetUp clears
 * the process-wide stores, points the cache and support folders into a temporary directory and
 * hooks the identity loader so that loaded seeds are kept in `seeds`. A test then changes
 * `routes`, calls route() and drives its tasks with await, arrived or failureOf, which all pump
 * through settle. seedsWiped reads the kept seeds at the end.
 */
#pragma once
// A signed-in backend client against the fake backend with its premium signing routes, trusted
// through the key-table override; a fake keyring, temporary cache and support folders, fresh
// premium stores and preferences.
#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "fakes/fake_kestrix.h"
#include "records/account_calls_fixture.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_vpn/kestrix/kestrix_api_seams.h"
#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "services/my_vpn/kestrix/kestrix_identity_store.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/stores/engine_files.h"
#include "services/prefs/prefs.h"
#include "support/temp_dir.h"

namespace quelvo::testing {

class EnrolmentTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    resetStores();
    KestrixProfileCache::setCacheDirForTest(
        [path = dir.file("cache")] { return std::optional<std::string>(path); });
    setEngineSupportDirForTest(
        [path = dir.file("support")] { return std::optional<std::string>(path); });
    trust_.emplace(KestrixSigningKeys{{{routes.signer.keyId, routes.signer.publicKeyBase64()}},
                                      routes.signer.domainLine});
    // Keeps a copy of every loaded seed (copies share the bytes the enrolment wipes).
    KestrixVPNProtocol::_identityLoader() = [this](std::string owner,
                                                   std::optional<std::string> scope,
                                                   std::function<bool()> isCurrent) {
      return loadAndKeep(std::move(owner), std::move(scope), std::move(isCurrent));
    };
  }
  void TearDown() override {
    // Work that is already due runs first, while the stores and the signing key override it may
    // use are still in place.
    clock.runUntilIdle();
    trust_.reset();
    resetStores();
    KestrixProfileCache::setCacheDirForTest({});
    setEngineSupportDirForTest({});
    AccountCallsTest::TearDown();
  }

  // Installs the signing routes as `routes` says (call after changing it).
  void route() { fakes::routeFakeKestrixEnrolment(*backend, routes); }

  std::string owner() const { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

  // Real I/O and whatever is due now on the fake clock (posted work), until the task ends.
  bool settle(const std::function<bool()>& done) {
    // Runs only what is due at the fake clock's present time; a timer further off needs
    // clock.advance in the test.
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      return done();
    });
  }
  template <class T>
  T await(const Task<T>& task) {
    // ASSERT cannot be used in a function that returns a value, so a timeout is only recorded and
    // get() still runs. A failure held by the task is thrown from there.
    EXPECT_TRUE(settle([&] { return task.done(); })) << "task did not finish";
    if constexpr (std::is_void_v<T>) {
      task.get();
    } else {
      return T(task.get());
    }
  }
  bool arrived(std::string_view path, size_t n = 1) {
    return settle([&] { return backend->requests(path).size() >= n; });
  }
  // Gives the what() text of the task's failure, or "no failure", which tests compare against. An
  // exception not derived from std::exception passes through.
  template <class T>
  std::string failureOf(const Task<T>& task) {
    EXPECT_TRUE(settle([&] { return task.done(); })) << "task did not finish";
    try {
      task.get();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  }

  bool seedsWiped() const {
    for (const auto& seed : seeds) {
      for (size_t i = 0; i < seed.size(); ++i) {
        if (seed.data()[i] != 0) return false;
      }
    }
    // With no seed captured the answer is false, so a test cannot pass merely because no identity
    // was loaded.
    return !seeds.empty();
  }

  fakes::FakeKestrixRoutes routes;
  fake::FakePlatform platform;
  TempDir dir;
  std::vector<KestrixSeed> seeds;

 private:
  Task<KestrixIdentity> loadAndKeep(std::string owner, std::optional<std::string> scope,
                                    std::function<bool()> isCurrent) {
    Task<KestrixIdentity> loading =
        KestrixIdentityStore::load(std::move(owner), true, std::move(scope), std::move(isCurrent));
    KestrixIdentity identity = co_await loading;
    // Reached only when the load succeeds; a load that throws leaves `seeds` unchanged.
    seeds.push_back(identity.seed);
    co_return identity;
  }
  static void resetStores() {
    Prefs::resetForTest();
    KestrixApi::resetForTest();
    KestrixIdentityStore::resetForTest();
    KestrixProfileCache::resetForTest();
    KestrixCanary::resetForTest();
    kestrixApiSeams() = {};
    KestrixVPNProtocol::resetEnrolmentForTest();
  }
  // Optional, so that the override begins in SetUp and ends in TearDown, not with the fixture
  // object.
  std::optional<KestrixSigningKeysOverride> trust_;
};

}  // namespace quelvo::testing
