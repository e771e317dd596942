#pragma once
// The running client's identity as the backend and telemetry see it: its version, the install
// kind and the device label of "X-Device-Name".
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

class ClientIdentity {
 public:
  // Puts the load and its hand-over to the backend client into the start-up.
  static void installStartupSeams();
  // Reads the version once per process (later calls return at once).
  static Task<void> load();
  // The version, followed by "+" and the build number when there is one; none before load.
  static const std::optional<std::string>& version();
  static const std::optional<std::string>& installKind();
  // "Linux", then " - " and the printable part of the host name; at most 80 characters.
  static std::string deviceLabel();
  // The label for a given host name (exposed for tests).
  static std::string deviceLabelFor(const std::string& hostName);
  static void resetForTest();
};

}  // namespace quelvo
