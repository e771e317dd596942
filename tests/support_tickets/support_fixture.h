// The support desk against the fake backend: fake time, a signed-in owner, the desk's routes with
// one ticket list per token owner, and helpers to read what was sent.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/support_routes.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/my_api.h"
#include "services/support_tickets.h"

namespace quelvo::testing {

class SupportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    SupportTickets::resetForTest();
    backend = fakes::FakeBackend::started();
    fakes::installSupportRoutes(*backend, desk, [](const fakes::FakeRequest& r) {
      // The owner is the token's client_id claim, so each account reads its own ticket list. A
      // missing bearer or an unreadable payload gives an empty owner.
      const auto bearer = r.bearer();
      const auto claims = bearer ? fakes::jwtPayload(*bearer) : std::nullopt;
      return claims ? claims->value("client_id", std::string()) : std::string();
    });
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    signIn("acc-1");
  }
  void TearDown() override {
    backend.reset();
    SupportTickets::resetForTest();
    resetAccountCallsForTest();
    MyAPI::resetForTest();
  }

  // Sets the token first and raises the account revision after it, so whoever reacts to the new
  // revision already finds the new token. signOut() keeps the same order.
  void signIn(const std::string& owner) {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = owner, .sid = "s1"}));
    MyAPI::_raiseAccountRevision();
  }
  void signOut() {
    MyAPI::_setAccessToken(std::nullopt);
    MyAPI::_raiseAccountRevision();
  }
  template <class T>
  T await(const Task<T>& task) {
    // Two sources of progress are needed: the main loop brings the real answers from the backend,
    // and the fake scheduler runs the work that they queue.
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "task did not finish";
    return T(task.get());
  }
  size_t sent(const char* method, const char* path) {
    return backend->requests(method, path).size();
  }
  // Fills the list of acc-1, the account that SetUp signs in; another owner's list stays
  // untouched.
  void seed(nlohmann::json tickets) {
    std::lock_guard lock(desk->mu);
    desk->of("acc-1").tickets = std::move(tickets);
  }

  // Declared first, so it is built before the other members and destroyed after them.
  ScopedFakeScheduler clock;
  std::shared_ptr<fakes::SupportFakeData> desk = std::make_shared<fakes::SupportFakeData>();
  std::unique_ptr<fakes::FakeBackend> backend;
};

}  // namespace quelvo::testing
