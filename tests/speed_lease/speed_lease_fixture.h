// The lease client against the fake backend: fake time, the fake keyring, the lease routes of
// the backend fake, a "/health" route whose replies carry the server's Date, and the pipeline's
// base hooks pointing at the fake.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/speed_check_routes.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "services/speed_recovery_journal/speed_lease_api.h"
#include "services/speed_recovery_journal/speed_recovery_journal.h"
#include "services/speed_recovery_journal/speed_server_clock.h"
#include "services/speed_test_gate/speed_recovery_failure.h"

namespace quelvo::testing {

// Supplies the shared ground for the speed lease tests: a started fake backend, a signed-in
// account and helpers that reserve, release and inspect the journal record. SetUp clears the
// static API state before it wires the hooks and signs in, and TearDown clears it again. The
// helpers capture the account scope at the moment they are called, so a later signIn leaves an
// operation under way with the scope of the previous account. Tasks are awaited by running the
// main loop and the fake clock together.
inline constexpr const char* kLeaseDevice = "0123abcd0123456789ab0123456789ab";
inline constexpr const char* kLeaseRegion = "fi-hel";

class SpeedLeaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    SpeedLeaseApi::resetForTest();
    backend = fakes::FakeBackend::started();
    fakes::installSpeedCheckRoutes(*backend, {"https://127.0.0.9:19443", "-----BEGIN"});
    // Reservations ask this route for the server's time before they post, so it has to exist in
    // each test.
    backend->on("GET", "/health", fakes::FakeResponse::json(200, {{"status", "ok"}}));
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::hooks().endpoint.matchingBase =
        [this](const std::string& url) -> std::optional<std::string> {
      const std::string base = backend->apiBase();
      // rfind with position 0 matches only at the start, so this is a prefix test: a URL that
      // merely contains the base further on does not match.
      if (url.rfind(base, 0) == 0) return base;
      return std::nullopt;
    };
    SpeedLeaseApi::install();
    signIn("alice");
  }
  void TearDown() override {
    backend.reset();
    SpeedLeaseApi::resetForTest();
    MyAPI::resetForTest();
  }

  // A new token alone is not the whole switch: raising the account revision is what marks scopes
  // captured earlier as belonging to a past sign-in.
  void signIn(const std::string& owner) {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = owner, .sid = "s1"}));
    MyAPI::_raiseAccountRevision();
  }

  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "task did not finish";
    // A void task has no value to return, but get() is still called so that its exception reaches
    // the caller.
    if constexpr (std::is_void_v<T>) {
      task.get();
    } else {
      return T(task.get());
    }
  }
  // The refusal a lease operation ended with, or "ok".
  template <class T>
  std::string outcome(const Task<T>& task) {
    // Only SpeedRecoveryFailure is turned into a code. Any other exception passes through and
    // fails the test, so an unexpected error cannot be mistaken for a refusal.
    try {
      await(task);
      return "ok";
    } catch (const SpeedRecoveryFailure& f) {
      return f.code();
    }
  }

  // The defaults are valid input; a test overrides one argument at a time to see that one refused.
  Task<nlohmann::json> reserve(std::string device = kLeaseDevice,
                               std::string region = kLeaseRegion) {
    return SpeedLeaseApi::reserveSpeedPoint(device, region, token,
                                            MyAPI::captureAccountRequestScope(), {});
  }
  Task<void> release(const nlohmann::json& lease) {
    // value() gives an empty string for a missing field, so an incomplete lease reaches the API as
    // empty input instead of throwing here.
    return SpeedLeaseApi::releaseSpeedPoint(lease.value("id", ""), lease.value("token", ""),
                                            MyAPI::captureAccountRequestScope());
  }

  // Looks into the fake keyring's map directly, not through the registered SecureStorage, so it
  // reads this keyring even while a test has another one registered.
  std::optional<std::string> stored() const {
    auto it = platform.keyring->entries.find(kSpeedRecoveryKey);
    if (it == platform.keyring->entries.end()) return std::nullopt;
    return it->second;
  }
  // A valid record of `owner`, its deadline `deadlineFromNow` seconds from the real clock.
  std::string recordOf(const std::string& ownerBinding, int64_t deadlineFromNow) const {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // A negative deadlineFromNow gives a record that has already run out. The recovery id stays
    // empty at first because it is derived from the other fields and can only be computed once
    // they are set.
    SpeedRecoveryRecord record{ownerBinding,         kLeaseDevice,          kLeaseRegion,
                               std::string(64, 'c'), now + deadlineFromNow, ""};
    record.recoveryId = SpeedRecoveryJournal::_proofId(record.deviceId, record.region,
                                                       record.recoveryNotAfter, record.recoveryKey);
    return record.json().dump();
  }
  // Belongs to whoever is signed in at the time of the call, so it differs before and after a
  // signIn with another owner.
  std::string ownBinding() const {
    return SpeedRecoveryOwner::bindingOf(MyAPI::captureAccountRequestScope());
  }
  size_t sent(const char* method, const char* path) const {
    return backend->requests(method, path).size();
  }

  // Declared first and therefore destroyed last, after the platform, the backend pointer and the
  // token.
  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  std::unique_ptr<fakes::FakeBackend> backend;
  CancelToken token;
};

}  // namespace quelvo::testing
