#pragma once
// The blocked-site pieces on the location split fixture: a fresh notice seam table, a fresh
// availability, and helpers that seed the fake daemon's history.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "location_split/location_split_fixture.h"
#include "services/my_vpn/my_vpn.h"
#include "services/split_routing/blocked_notice_seams.h"
#include "services/split_routing/split_blocked_sites.h"

namespace quelvo::testing {

class BlockedSitesTest : public LocationSplitTest {
 protected:
  void SetUp() override {
    LocationSplitTest::SetUp();
    BlockedNoticeSeams::resetForTest();
    SplitBlockedSites::resetForTest();
  }
  void TearDown() override {
    LocationSplitTest::TearDown();
    BlockedNoticeSeams::resetForTest();
    SplitBlockedSites::resetForTest();
    MyVPN::state().activeServiceId.reset();
  }

  // The editor fixture's `result` is the editor's answer; this is a task's value.
  template <class T>
  T valueOf(const Task<T>& task) {
    await(task);
    return task.get();
  }
  static nlohmann::json event(int64_t seq, const std::string& host,
                              const std::string& at = "2026-01-01T00:00:00Z") {
    return {{"seq", seq}, {"at", at}, {"host", host}, {"rule", "Ads"}, {"port", 443}};
  }
  void block(int64_t seq, const std::string& host) { daemon->addBlockedEvent(event(seq, host)); }
  // The parameters of every "kestrix.blocked_events" call so far.
  std::vector<nlohmann::json> blockedCalls() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : daemon->requests(kBlockedEventsMethod)) out.push_back(r.params);
    return out;
  }
};

}  // namespace quelvo::testing
