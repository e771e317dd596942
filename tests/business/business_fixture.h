#pragma once
// The account calls' fixture with a fresh company state, a steerable clock and life cycle, and
// the company events kept for the test.
#include <optional>
#include <vector>

#include "features/business/business_errors.h"
#include "features/business/business_state.h"
#include "features/business/corporate_activity_notice.h"
#include "localization/translations.h"
#include "records/account_calls_fixture.h"
#include "services/my_api/account_switch.h"

namespace quelvo::testing {

inline const std::string kOtherToken =
    "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMiJ9.c";  // {"client_id":"acc-2"}

class BusinessTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    BusinessState::resetForTest();
    BusinessState::clock = [this] { return now; };
    BusinessState::lifecycle = [this] { return front; };
    BusinessErrors::setRecorder([this](const std::string& name, const nlohmann::ordered_json& p) {
      events.push_back({name, p});
    });
  }
  void TearDown() override {
    clock.runUntilIdle();
    BusinessState::resetForTest();
    BusinessErrors::setRecorder({});
    AccountCallsTest::TearDown();
  }
  BusinessState& state() { return BusinessState::instance(); }
  void switchAccount(std::optional<std::string> token = kOtherToken) {
    MyAPI::_setAccessToken(std::move(token));
    MyAPI::_raiseAccountRevision();
  }
  // Runs posted work and waits for every load it started.
  void settle() {
    clock.runUntilIdle();
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return !state().inFlight;
    }));
  }

  WallTime now = WallTime(std::chrono::seconds(1'800'000'000));
  std::optional<AppLifecycleState> front;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
};

}  // namespace quelvo::testing
