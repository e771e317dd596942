#pragma once
// The common ground of these tests: fake time, a fresh backend client, endpoint choice, hold and
// preferences, a configuration of bases the test chooses, and waiting on real I/O.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/my_api.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_api/site_endpoint.h"
#include "services/prefs/prefs.h"
#include "support/counting_http_overrides.h"

namespace quelvo::testing {

// Bases in order: primary, fallback, mirror, then regional mirrors.
inline EndpointConfig configWithBases(const std::vector<std::string>& bases) {
  EndpointConfig c = EndpointConfig::builtIn();
  c.api = ApiBaseList{};
  if (!bases.empty()) c.api.primary = bases[0];
  if (bases.size() > 1) c.api.fallback = bases[1];
  if (bases.size() > 2) c.api.mirror = bases[2];
  for (size_t i = 3; i < bases.size(); ++i) c.api.regional.push_back(bases[i]);
  return c;
}

class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override { resetAll(); }
  void TearDown() override {
    // The continuations already due run against this test's state, not the next one's.
    drainMicrotasks();
    resetAll();
    EndpointConfig::resetForTest();
  }

  void resetAll() {
    MyAPI::resetForTest();
    ApiEndpoint::resetForTest();
    ReconnectHold::resetForTest();
    SiteEndpoint::resetForTest();
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    Prefs::resetForTest();
  }

  // Uses these bases from now on (a fresh endpoint state, so the primary is current).
  void useBases(const std::vector<std::string>& bases) {
    EndpointConfig::setCurrentForTest(configWithBases(bases));
    ApiEndpoint::resetForTest();
  }

  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    return task.get();
  }
  void await(const Task<void>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); })) << "task did not finish";
    task.get();
  }
  // Until no request that went past its gate waits for its answer and nothing is due.
  void settle() { ASSERT_TRUE(settledWithoutTime(clock, http)) << "the app did not come to rest"; }

  ScopedFakeScheduler clock;
  // Every client's transport, made after this, counts its requests; a gate sits before it.
  ScopedCountingHttp http;
};

}  // namespace quelvo::testing
