// Reservations and releases through the journal against the fake backend and the fake keyring.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/json_util.h"
#include "speed_lease/speed_lease_fixture.h"

namespace quelvo::testing {
namespace {

// Follows a lease through the journal: a reservation writes a recovery record to the keyring
// before it posts, and a release deletes the lease and then the record. The tests break one link
// at a time, such as the storage, the input, the reply or the account, and compare the resulting
// code with the requests sent and the record left. That record decides what the next reservation
// may do: recover the old lease first, refuse, or ignore a record that is long out of date.
constexpr const char* kLeaseRoute = "/speed-check/lease";
constexpr const char* kRecoverableRoute = "/speed-check/recoverable-lease-v1";

// A keyring that refuses every write.
class ReadOnlyKeyring : public fake::FakeSecureStorage {
 public:
  // The co_return is never reached, but it makes the function a coroutine, so the exception
  // travels in the task and is seen when the task is awaited.
  Task<void> write(std::string, std::string) override {
    throw PlatformException(kKeyringError, "locked");
    co_return;
  }
};

// A keyring that keeps what it is given but reads back something else.
class MisreadingKeyring : public fake::FakeSecureStorage {
 public:
  // An absent key still reads as absent, so the journal looks empty at first and only the read
  // back after the write shows a wrong record.
  Task<std::optional<std::string>> read(std::string key) override {
    if (entries.count(key)) return readyTask(std::optional<std::string>("{\"v\":1}"));
    return readyTask(std::optional<std::string>());
  }
};

TEST_F(SpeedLeaseTest, AReservationIsJournalledFirstAndAReleaseClearsIt) {
  const auto lease = await(reserve());
  ASSERT_TRUE(stored());
  const auto record = nlohmann::json::parse(*stored());
  const auto posts = backend->requests("POST", kRecoverableRoute);
  ASSERT_EQ(posts.size(), 1u);
  // The ids in the keyring and in the request must agree, since only the stored pair can later
  // prove the claim to this lease.
  EXPECT_EQ(posts[0].json()["recovery_id"], record["recovery_id"]);
  EXPECT_EQ(posts[0].json()["recovery_key"], record["recovery_key"]);
  EXPECT_EQ(record["owner_binding"], ownBinding());
  EXPECT_EQ(record["device_id"], kLeaseDevice);
  // Checked on the raw text, as parsing would lose the order of the keys.
  EXPECT_EQ(posts[0].body.rfind("{\"device_id\"", 0), 0u) << posts[0].body;
  EXPECT_EQ(sent("GET", "/health"), 1u) << "the clock is learnt first";
  EXPECT_NE(posts[0].header("authorization"), std::nullopt);

  EXPECT_EQ(outcome(reserve()), "release_pending") << "one lease at a time";
  EXPECT_EQ(sent("POST", kRecoverableRoute), 1u);
  // An id other than the journalled one is refused locally: the DELETE count below stays at zero
  // and the record is kept.
  EXPECT_EQ(outcome(SpeedLeaseApi::releaseSpeedPoint(std::string(32, 'f'), lease["token"],
                                                     MyAPI::captureAccountRequestScope())),
            "release_pending");
  EXPECT_EQ(sent("DELETE", kLeaseRoute), 0u);

  EXPECT_EQ(outcome(release(lease)), "ok");
  EXPECT_EQ(sent("DELETE", kLeaseRoute), 1u);
  EXPECT_FALSE(stored());
  EXPECT_EQ(outcome(reserve()), "ok") << "free again";
}

TEST_F(SpeedLeaseTest, StorageThatFailsOrMisreadsStopsTheReservationBeforeThePost) {
  platform.registry.provide<SecureStorage>(std::make_shared<ReadOnlyKeyring>());
  EXPECT_EQ(outcome(reserve()), "journal_unavailable");
  // Makes the next operation of the ordinary keyring fail. It is set before that keyring is
  // registered again, so the reservation below meets the failure on its first read.
  platform.keyring->failNext = 1;
  platform.registry.provide<SecureStorage>(platform.keyring);
  EXPECT_EQ(outcome(reserve()), "journal_unavailable") << "the first read fails";
  auto misreading = std::make_shared<MisreadingKeyring>();
  platform.registry.provide<SecureStorage>(misreading);
  EXPECT_EQ(outcome(reserve()), "journal_unavailable");
  // Covers all three storages: a lease that could not be journalled is never asked for.
  EXPECT_EQ(sent("POST", kRecoverableRoute), 0u);
}

TEST_F(SpeedLeaseTest, ARefusedInputOrAReplyWithoutRecoveryIsRefused) {
  // The device id differs from the valid one only in its capital letters, and the region below
  // only in its underscore.
  EXPECT_EQ(outcome(reserve("0123ABCD0123456789ab0123456789ab")), "invalid_request");
  EXPECT_EQ(outcome(reserve(kLeaseDevice, "fi_hel")), "invalid_request");
  // Counts requests of any kind, so bad input is turned away even before the server's time is
  // fetched.
  EXPECT_EQ(backend->requestCount(), 0u);

  backend->on("POST", kRecoverableRoute, fakes::FakeResponse::json(200, {{"id", "x"}}));
  EXPECT_EQ(outcome(reserve()), "recovery_unavailable");
  ASSERT_TRUE(stored()) << "kept for the next reservation";
  // Kept now, because the next reservation replaces the stored record with its own.
  const auto wire = nlohmann::json::parse(*stored());

  // Empties the log so that its first entry is the first request of the second reservation.
  // Installing the routes again takes away the incomplete reply set above.
  backend->clearRequests();
  fakes::installSpeedCheckRoutes(*backend, {"https://127.0.0.9:19443", "-----BEGIN"});
  EXPECT_EQ(outcome(reserve()), "ok");
  const auto log = backend->requests();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].method, "DELETE");
  EXPECT_EQ(log[0].path, kRecoverableRoute);
  // Needs the ordered parser: nlohmann::json would sort the keys and put "region" last, while the
  // body must carry it second.
  const auto body = parseOrderedJsonBounded(log[0].body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"device_id", "region", "recovery_id", "recovery_key",
                                            "recovery_not_after"}));
  EXPECT_EQ(body["recovery_id"], wire["recovery_id"]);
  EXPECT_EQ(log.back().method, "POST");
}

TEST_F(SpeedLeaseTest, BackendRefusalsMapToTheirReasons) {
  const std::vector<std::pair<int, std::string>> cases = {
      {403, "release_pending"}, {409, "busy"}, {429, "rate_limited"}, {500, "unavailable"}};
  for (const auto& [status, reason] : cases) {
    // The passes share one journal, so what a refusal leaves behind must not keep the next
    // reservation from reaching this route.
    backend->on("POST", kRecoverableRoute, fakes::FakeResponse::refusal(status, "no"));
    EXPECT_EQ(outcome(reserve()), reason) << status;
  }
}

TEST_F(SpeedLeaseTest, AnAccountSwitchDuringThePostIsAccountChanged) {
  // Holds the backend's reply back until the account has been switched. The future is shared so
  // that the handler, which is stored as a copyable function, can capture it.
  auto gate = std::make_shared<std::promise<void>>();
  auto opened = gate->get_future().share();
  auto entered = std::make_shared<std::atomic<bool>>(false);
  backend->on("POST", kRecoverableRoute, [opened, entered](const fakes::FakeRequest&) {
    *entered = true;
    // Blocks the handler while the test goes on running the main loop, so the two must be on
    // different threads; that is also why the flag is atomic.
    opened.wait();
    return fakes::FakeResponse::json(200, {{"recovery_supported", true},
                                           {"id", std::string(32, 'a')},
                                           {"token", std::string(64, 'b')}});
  });
  auto reserving = reserve();
  const bool arrived = runMainLoopUntil([&] {
    clock.runUntilIdle();
    return entered->load();
  });
  // The gate has to open before the ASSERT below leaves the test, or a request that arrives late
  // would leave its handler waiting for good.
  if (!arrived) gate->set_value();
  ASSERT_TRUE(arrived);
  signIn("bob");
  gate->set_value();
  // The held reply is a complete, valid lease, so the change of account is the only reason left
  // for the refusal.
  EXPECT_EQ(outcome(reserving), "account_changed");
}

TEST_F(SpeedLeaseTest, AnotherAccountsRecordBlocksUntilLongPastItsDeadline) {
  const std::string otherBinding(64, 'e');
  // 290 s past the deadline the record still blocks; the second half of the test uses 305 s, where
  // it no longer does. The limit therefore lies between the two.
  platform.keyring->entries[kSpeedRecoveryKey] = recordOf(otherBinding, -290);
  EXPECT_EQ(outcome(reserve()), "release_pending");
  EXPECT_EQ(sent("POST", kRecoverableRoute), 0u);
  EXPECT_EQ(sent("DELETE", kRecoverableRoute), 0u) << "never sent for another account";
  ASSERT_TRUE(stored());

  platform.keyring->entries[kSpeedRecoveryKey] = recordOf(otherBinding, -305);
  EXPECT_EQ(outcome(reserve()), "ok");
  // The foreign record was overwritten by the new reservation, without any attempt to recover it
  // at the backend.
  EXPECT_EQ(nlohmann::json::parse(*stored())["owner_binding"], ownBinding());
  EXPECT_EQ(sent("DELETE", kRecoverableRoute), 0u);
}

TEST_F(SpeedLeaseTest, ALeaseStrandedByAnAccountSwitchStopsBlockingOnceExpired) {
  const auto lease = await(reserve());
  signIn("bob");
  // The lease's id and token are right, but the scope is bob's and the record is bound to alice.
  EXPECT_EQ(outcome(release(lease)), "release_pending") << "not bob's lease";
  EXPECT_EQ(outcome(reserve()), "release_pending");
  // The same record, its deadline moved back as if its time had passed.
  auto record = nlohmann::json::parse(*stored());
  // 400 s is well beyond the 305 s at which another account's record has stopped blocking.
  platform.keyring->entries[kSpeedRecoveryKey] =
      recordOf(record["owner_binding"].get<std::string>(), -400);
  // The backend has long expired it too.
  fakes::installSpeedCheckRoutes(*backend, {"https://127.0.0.9:19443", "-----BEGIN"});
  EXPECT_EQ(outcome(reserve()), "ok");
}

TEST_F(SpeedLeaseTest, AnUnreadableRecordIsDroppedWithoutAKeyringItIsUnavailable) {
  // Text that cannot be parsed names no owner and no lease to recover, so it is treated like an
  // empty journal and not as a block.
  platform.keyring->entries[kSpeedRecoveryKey] = "{not json";
  EXPECT_EQ(outcome(reserve()), "ok");
  // The reservation above left a live record, yet the answer is not "release_pending": the missing
  // keyring is noticed before any record can be read.
  platform.keyring->available = false;
  EXPECT_EQ(outcome(reserve()), "journal_unavailable");
}

}  // namespace
}  // namespace quelvo::testing
