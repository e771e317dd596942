/*
 * Decides whether a Linux installation has a newer package to download, and gives the offer its
 * texts and hash. updateOffer passes a chain of gates, each of which can end in no offer: platform
 * and manifest, a parsable running version, a package key, a manifest entry under that key, and a
 * parsable, newer version. The offer leads to the site's download page, not to the package file.
 */
#include "services/update_offer/update_offer.h"

#include <fmt/core.h>

#include <functional>

#include "models/lenient_text.h"
#include "models/wire_name_table.h"
#include "services/my_api/endpoint_config.h"
#include "services/update_check/app_version.h"
#include "services/update_check/release_manifest.h"

namespace quelvo {

namespace {
constexpr const char* kDebKey = "quelvovpn-desktop_amd64.deb";
constexpr const char* kRpmKey = "quelvovpn-desktop_x86_64.rpm";
constexpr const char* kDownloadPath = "/download";
constexpr MemberNames<4> kUpdateTargetNames{"download", "appStore", "googlePlay", "testFlight"};
}  // namespace

const char* updateTargetName(UpdateTarget target) {
  return memberCName(kUpdateTargetNames, target, "download");
}

// The build is added only when the marketing versions are equal, as the two would otherwise look
// the same: with 1.4.0 running, build 130 of 1.4.0 reads "1.4.0 (130)", with 1.3.0 running just
// "1.4.0". An unparsable offered version is shown as it stands.
std::string UpdateOffer::label(const std::string& runningVersion) const {
  auto offered = AppVersion::tryParse(version);
  if (!offered) return version;
  auto running = AppVersion::tryParse(runningVersion);
  if (running && running->compareMarketing(*offered) == 0 && offered->build()) {
    return fmt::format("{} ({})", offered->marketing(), *offered->build());
  }
  return offered->marketing();
}

std::string UpdateOffer::describe() const {
  return fmt::format("UpdateOffer({}, UpdateTarget.{}, {})", version, updateTargetName(target),
                     uri);
}

// Covers the same three fields that the defaulted equality compares, so equal offers hash alike.
size_t UpdateOfferHash::operator()(const UpdateOffer& o) const {
  size_t h = std::hash<std::string>()(o.version);
  h = h * 31 + static_cast<size_t>(o.target);
  return h * 31 + std::hash<std::string>()(o.uri);
}

std::optional<std::string> directUpdateKey(const std::string&,
                                           std::optional<LinuxPackage> package) {
  // An unknown package kind gives no key, and so updateOffer makes no offer.
  if (!package) return std::nullopt;
  return std::string(*package == LinuxPackage::deb ? kDebKey : kRpmKey);
}

std::optional<UpdateOffer> updateOffer(const UpdateOfferInput& in) {
  if (in.platform != UpdatePlatform::linux || !in.manifest) return std::nullopt;
  auto running = AppVersion::tryParse(in.runningVersion);
  if (!running) return std::nullopt;
  auto key = directUpdateKey(in.installChannel, in.package);
  if (!key) return std::nullopt;
  auto it = in.manifest->fileVersions.find(*key);
  if (it == in.manifest->fileVersions.end()) return std::nullopt;
  auto offered = AppVersion::tryParse(it->second);
  if (!offered || offered->compareFull(*running) <= 0) return std::nullopt;
  // Trailing slashes leave the base because kDownloadPath brings its own.
  return UpdateOffer{trimText(it->second), UpdateTarget::download,
                     withoutTrailingSlashes(in.siteBase) + kDownloadPath};
}

}  // namespace quelvo
