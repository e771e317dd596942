#pragma once
// Host name lookups through the system resolver, bounded by 6 s and replaceable for tests.
#include <chrono>
#include <stdexcept>
#include <string>

#include "foundation/task.h"

namespace quelvo {

inline constexpr auto kHostLookupLimit = std::chrono::seconds(6);

class HostLookupFailed : public std::runtime_error {
 public:
  explicit HostLookupFailed(const std::string& what) : std::runtime_error(what) {}
};

class HostResolver {
 public:
  using Lookup = Task<bool> (*)(std::string host);
  // True when the lookup gave at least one address; throws HostLookupFailed on a failed lookup
  // and on the time-out.
  static Task<bool> resolves(std::string host);
  static Lookup& lookup();
  static void resetForTest();
};

}  // namespace quelvo
