#pragma once
// The exits the backend reported unavailable for an entry service, read from the header
// "x-quelvo-split-unavailable" of the premium protocol's enrolment reply. Lives for the process;
// every change publishes a new map, so listeners can compare by identity.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"

namespace quelvo {

using SplitUnavailableMap = std::map<std::string, std::vector<std::string>>;
using SplitUnavailablePtr = std::shared_ptr<const SplitUnavailableMap>;

class SplitExitNotice {
 public:
  // Entry service id -> the exit ids reported unavailable; starts as an empty map.
  static ValueNotifier<SplitUnavailablePtr>& unavailable();
  // What unavailable holds now (never null).
  static const SplitUnavailableMap& current();

  // The ids of a header value split at ",", cleaned.
  static std::vector<std::string> parseHeader(const std::optional<std::string>& value);
  // Records the exits of an entry; listeners hear only a change; an empty list removes the entry.
  static void report(const std::string& entryServiceId, const std::vector<std::string>& exitIds);
  // Trimmed parts that are service ids, each once, sorted as strings.
  static std::vector<std::string> _clean(const std::vector<std::string>& parts);

  static void resetForTest();
};

}  // namespace quelvo
