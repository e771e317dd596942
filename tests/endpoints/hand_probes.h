#pragma once
// Health probes the test answers by hand, in place of the "/health" requests.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "services/my_api/api_endpoint.h"

namespace quelvo::testing {

// Probes the test answers by hand.
class HandProbes {
 public:
  void install() {
    ApiEndpoint::setProbeForTest([this](const std::string& base) {
      Completer<bool> c;
      pending[base].push_back(c);
      ++count[base];
      return c.future();
    });
  }
  // Answers the oldest open probe of `base` (the newest with `latest`).
  void answer(const std::string& base, bool healthy, bool latest = false) {
    auto& list = pending[base];
    ASSERT_FALSE(list.empty()) << "no probe of " << base;
    auto it = latest ? list.end() - 1 : list.begin();
    it->complete(healthy);
    list.erase(it);
  }
  std::map<std::string, std::vector<Completer<bool>>> pending;
  std::map<std::string, int> count;
};

}  // namespace quelvo::testing
