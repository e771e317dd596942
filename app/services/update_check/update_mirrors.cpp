/*
 * Maps release addresses to their mirror copies and puts both in the order to try them. The
 * distribution values are read on each call, so a test override takes effect at once. Addresses
 * that can't be mapped are still tried as they are.
 */
#include "services/update_check/update_mirrors.h"

#include <algorithm>

#include "services/update_check/update_distribution.h"

namespace quelvo {

namespace {
constexpr const char* kManifestPath = "/latest/release.json";
constexpr const char* kMirrorPrefix = "/__builds";

std::optional<std::string> releaseAuthority() {
  auto parts = parseAddress(UpdateDistribution::current().releaseBase);
  if (!parts) return std::nullopt;
  return parts->authority;
}
}  // namespace

std::string UpdateMirrors::manifestUri() {
  return UpdateDistribution::current().releaseBase + kManifestPath;
}

bool UpdateMirrors::onReleaseHost(const std::string& address) {
  auto parts = parseAddress(address);
  auto release = releaseAuthority();
  // Host and port decide; the scheme and path play no part, which is why mirrorOf tests for https
  // itself.
  return parts && release && parts->authority == *release;
}

std::optional<std::string> UpdateMirrors::mirrorOf(const std::string& address) {
  auto parts = parseAddress(address);
  if (!parts || parts->scheme != "https" || !onReleaseHost(address)) return std::nullopt;
  auto mirror = parseAddress(UpdateDistribution::current().mirrorBase);
  if (!mirror) return std::nullopt;
  // The path is kept whole, so "/latest/release.json" becomes "/__builds/latest/release.json"; a
  // path in the mirror base is not used.
  return "https://" + mirror->authority + kMirrorPrefix + parts->path;
}

std::vector<std::string> UpdateMirrors::candidates(const std::vector<std::string>& addresses,
                                                   bool preferMirror) {
  std::vector<std::string> primaries, mirrors;
  for (const auto& a : addresses) {
    primaries.push_back(a);
    if (auto m = mirrorOf(a)) mirrors.push_back(*m);
  }
  auto& first = preferMirror ? mirrors : primaries;
  auto& second = preferMirror ? primaries : mirrors;
  std::vector<std::string> out;
  // For A and B with mirrors MA and MB the order is A, B, MA, MB, or MA, MB, A, B when the mirror
  // is preferred.
  for (auto* list : {&first, &second}) {
    for (auto& a : *list) {
      if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    }
  }
  return out;
}

bool UpdateMirrors::preferMirrorFor(const std::string& siteBase) {
  const auto& domain = UpdateDistribution::current().mirrorDomain;
  // An empty domain would be found in every text, hence the first test.
  return !domain.empty() && siteBase.find(domain) != std::string::npos;
}

}  // namespace quelvo
