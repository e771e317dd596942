#pragma once
// What an update check offers: a version and where it leads.
#include <cstddef>
#include <optional>
#include <string>

#include "services/update_check/linux_install_info.h"

namespace quelvo {

struct ReleaseManifest;

enum class UpdateTarget { download, appStore, googlePlay, testFlight };
enum class UpdatePlatform { android, ios, macos, windows, linux };

const char* updateTargetName(UpdateTarget target);

struct UpdateOffer {
  std::string version;  // trimmed
  UpdateTarget target = UpdateTarget::download;
  std::string uri;  // opens the offer outside the client (the site's download page)

  // The text screens show for the offer next to the running version ("1.4.0", "1.4.0 (130)").
  std::string label(const std::string& runningVersion) const;
  std::string describe() const;

  bool operator==(const UpdateOffer&) const = default;
};

struct UpdateOfferHash {
  size_t operator()(const UpdateOffer& o) const;
};

// The file key of this installation's package: the Debian or the RPM key, or nothing.
std::optional<std::string> directUpdateKey(const std::string& installChannel,
                                           std::optional<LinuxPackage> package);

struct UpdateOfferInput {
  std::string installChannel;
  std::string runningVersion;
  std::optional<LinuxPackage> package;
  const ReleaseManifest* manifest = nullptr;
  UpdatePlatform platform = UpdatePlatform::linux;
  std::string siteBase;
};

// A download offer when the manifest's version of this installation's package is newer than
// the running one; nothing otherwise.
std::optional<UpdateOffer> updateOffer(const UpdateOfferInput& input);

}  // namespace quelvo
