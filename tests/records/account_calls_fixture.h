#pragma once
// The account calls against the fake backend: fake time, fresh MyAPI and account call state, the
// current base pointing at the fake, a token refresh that tests steer, and a quiet check over
// MyAPI's requests.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fakes/fake_backend.h"
#include "foundation/scheduler.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"
#include "support/app_quiet.h"

namespace quelvo::testing {

// Unsigned tokens: {"client_id":"acc-1"} twice (a rotation keeps the owner).
inline const std::string kTokenA = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";
inline const std::string kTokenB = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.b";

class AccountCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::hooks().diagnostics.recordAppError = [this](const nlohmann::json& properties,
                                                       const FailureCause&) {
      appErrors.push_back(properties);
    };
    MyAPI::hooks().session.refreshToken = [this](std::function<bool()>) {
      ++refreshes;
      if (refreshWorks) MyAPI::_setAccessToken(kTokenB);
      return readyTask(RefreshOutcome{refreshWorks, UserText::of("refresh refused")});
    };
    MyAPI::_setAccessToken(kTokenA);
    quiet = std::make_unique<AppQuiet>();
    quiet->allowHeld([this] { return backend->heldCount(); });
  }
  void TearDown() override {
    quiet.reset();
    backend.reset();
    resetAccountCallsForTest();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
  }

  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    return task.get();
  }
  bool arrived(std::string_view path, size_t n = 1) {
    return runMainLoopUntil([&] { return backend->requests(path).size() >= n; });
  }
  // Real I/O, the timers due now and turn (a frame, say) until every request sent has its answer
  // (the ones the backend holds on purpose aside), for a check that nothing more happens.
  void drain(const std::function<void()>& turn = {}) {
    ASSERT_TRUE(quiet->wait(clock, turn)) << "the app did not come to rest";
  }
  // drain() with a frame a turn, then settle (a page's animations to their end), again while the
  // settling sent more.
  void drainSettled(const std::function<void()>& frame, const std::function<void()>& settle) {
    for (int round = 0; round < 10; ++round) {
      drain(frame);
      settle();
      if (quiet->quiet(clock)) return;
    }
    ADD_FAILURE() << "the app kept sending while its page settled";
  }

  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
  std::unique_ptr<AppQuiet> quiet;
  std::vector<nlohmann::json> appErrors;
  int refreshes = 0;
  bool refreshWorks = true;
};

}  // namespace quelvo::testing
