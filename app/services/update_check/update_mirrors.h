#pragma once
// Release addresses and their copies on the product's mirror web site.
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

class UpdateMirrors {
 public:
  // The release distribution base followed by "/latest/release.json".
  static std::string manifestUri();
  // https, the mirror site's host and "/__builds" before the address's own path; only for https
  // addresses on the release distribution's host. Query and fragment are not carried over.
  static std::optional<std::string> mirrorOf(const std::string& address);
  // Every address, then (or first, with preferMirror) every mirror; repeats left out.
  static std::vector<std::string> candidates(const std::vector<std::string>& addresses,
                                             bool preferMirror);
  // True when the address lies on the release distribution's host.
  static bool onReleaseHost(const std::string& address);
  // True when a site base lies on the mirror domain: such a client tries the mirror first.
  static bool preferMirrorFor(const std::string& siteBase);
};

}  // namespace quelvo
