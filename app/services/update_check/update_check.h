#pragma once
// Is there a newer release for this installation? Detects the installation once per process,
// reads the release manifest (kept for 4 hours in the preferences) from the release distribution
// or its mirror, and compares versions. Never fails: errors become results.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "services/update_check/linux_install_info.h"
#include "services/update_offer/update_offer.h"

namespace quelvo {

constexpr auto kUpdateSourcesMaxAge = std::chrono::seconds(14400);
constexpr auto kUpdateFetchStageTimeout = std::chrono::seconds(6);
constexpr auto kUpdateFetchRequestTimeout = std::chrono::seconds(12);

inline constexpr const char* kUpdateSourcesPref = "update_check_sources_v1";
inline constexpr const char* kUpdateDismissedPref = "update_banner_dismissed_version";

// Update checks are off under the test environment unless a test turns them on.
inline TestModeSwitch updateCheckSwitch;

struct UpdateCheckResult {
  std::optional<UpdateOffer> offer;
  bool ok = true;
  bool supported = true;
};

// The outside facts a check reads; tests replace them.
struct UpdateCheckHooks {
  std::function<std::string()> installChannel;
  std::function<Task<std::string>()> clientVersion;  // "1.4.0+120"; "" when unknown
  std::function<std::string()> packageVersion;       // the fallback when clientVersion is empty
  std::function<Task<void>()> restoreSite;           // the saved site base is in place afterwards
  std::function<std::string()> siteBase;             // the current web-site base
  std::function<LinuxInstallProbe()> installProbe;

  static UpdateCheckHooks defaults();
};

class UpdateCheck {
 public:
  static Task<UpdateCheckResult> check(bool force = false);
  static Task<bool> isSupported();
  // Detected on the first call; every call shares that one result.
  static Task<std::optional<LinuxInstallInfo>> linuxInstall();
  static Task<bool> isDismissed(std::string version);
  static Task<void> dismiss(std::string version);
  static bool disabled();
  // The flag every update fetch uses: the current site base lies on the mirror domain.
  static bool preferMirror();
  static std::string clientVersionFallback();

  static UpdateCheckHooks& hooks();
  // Tests: default hooks and a fresh installation detection.
  static void resetForTest();

 private:
  static Task<UpdateCheckResult> compute(bool force);
};

}  // namespace quelvo
