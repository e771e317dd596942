// A signed-in client talking to FakeBackend with the pair entry's routes, on the fake clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/pair_entry_routes.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "models/active_service.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// Starts a fake backend for each test, points MyAPI's endpoint hooks at it, signs in as "alice"
// and installs the pair entry routes. Tests put the options to be served into `state` through
// `holdOptions()`, make a call, and run it to its end with `await()`. The routes answer from that
// same `state`, which is why writes to it take its mutex.
class PairEntryBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::hooks().endpoint.matchingBase =
        [this](const std::string& url) -> std::optional<std::string> {
      // `rfind` at position 0 is a prefix test: a URL outside the fake backend matches no base.
      const std::string base = backend->apiBase();
      if (url.rfind(base, 0) == 0) return base;
      return std::nullopt;
    };
    signIn("alice", "s1");
    fakes::installPairEntryRoutes(*backend, state);
  }
  void TearDown() override {
    backend.reset();
    MyAPI::resetForTest();
  }
  // Sets the new token before raising the account revision. Called a second time, it switches the
  // account in the middle of a test.
  void signIn(const std::string& client, const std::string& sid) {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = client, .sid = sid}));
    MyAPI::_raiseAccountRevision();
  }
  template <class T>
  T await(const Task<T>& task) {
    // A call needs the real main loop for its traffic and the fake clock for scheduled work, so
    // the clock is run each time the condition is checked.
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    if constexpr (!std::is_void_v<T>) return T(task.get());
  }
  void holdOptions(const std::string& exitId, nlohmann::json options) {
    std::lock_guard lock(state->mu);
    state->options[exitId] = std::move(options);
  }
  // Counts the option requests that have reached the backend for this exit.
  size_t fetches(const std::string& exitId) const {
    return backend->requests("GET", "/services/" + exitId + "/entry-options").size();
  }
  static ActiveServicePtr service(nlohmann::json fields) {
    return std::make_shared<const ActiveService>(ActiveService::fromJson(fields));
  }
  static ActiveServicePtr entryNaming(const std::string& id, int64_t exit) {
    return service({{"id", id}, {"is_ru_auto_pair_entry", true}, {"paired_exit_service_id", exit}});
  }

  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
  std::shared_ptr<fakes::PairEntryFakeState> state = std::make_shared<fakes::PairEntryFakeState>();
};

}  // namespace quelvo
