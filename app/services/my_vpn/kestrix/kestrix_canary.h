#pragma once
// What the premium engine is started with besides its profile: the features grant the backend
// issues per service and device, the user's start settings (diagnostic mode, battery saver), one
// connection mode remembered across a reconnect, and the carrier ports of the port plan. Also
// reads which protocol generation and port pool the engine's journal says it uses.
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kKestrixDiagnosticModeKey = "kestrix_diagnostic_mode";
inline constexpr const char* kKestrixForceKestrix1Key = "kestrix_force_kestrix1";
inline constexpr const char* kKestrixBatterySaverKey = "kestrix_battery_saver";
inline constexpr const char* kKestrixOffersV2Key = "kestrix_offers_v2";
inline constexpr const char* kKestrixGrantKeyPrefix = "kestrix_grant_";

inline constexpr const char* kKestrixModeAuto = "auto";
inline constexpr const char* kKestrixModeU1 = "u1";
inline constexpr const char* kKestrixModeU2 = "u2";

// A stored grant with more time left than this is used without waiting for its refresh.
constexpr auto kKestrixGrantFreshFor = std::chrono::seconds(60);

// "features" (text) and, only for an applied "u1", "force_kestrix1" (true); empty when nothing
// applies.
using KestrixStartOptions = nlohmann::ordered_json;

struct KestrixJournalReading {
  std::optional<std::string> pool;
  std::optional<std::string> protocol;
  bool operator==(const KestrixJournalReading&) const = default;
};

class KestrixCanary {
 public:
  using Refresh = std::function<Task<std::optional<std::string>>()>;

  // Fetches and stores the grant, loads the port plan and updates the generation-2 marker; answers
  // the options. Never fails.
  static Task<KestrixStartOptions> prepare(std::optional<std::string> serviceId,
                                           std::optional<std::string> deviceId);
  static KestrixStartOptions startOptions(const std::string& grant,
                                          const std::vector<std::string>& features,
                                          const std::string& mode, bool batterySaver,
                                          const std::optional<std::vector<std::string>>& ports);
  static std::vector<std::string> grantFeatures(const std::optional<std::string>& grant);
  static std::optional<WallTime> grantExpiry(const std::optional<std::string>& grant);
  // Always starts `refresh`; answers `stored` at once while it has more than a minute left, else
  // the refresh's grant (or `stored` when the refresh gives none or fails).
  static Task<std::optional<std::string>> loadGrant(std::optional<std::string> stored,
                                                    Refresh refresh);

  static Task<std::string> diagnosticMode();
  static Task<void> setDiagnosticMode(std::string mode);
  static Task<bool> batterySaver();
  // False when the keyring failed.
  static Task<bool> setBatterySaver(bool on);

  // Remembers one service's mode, replacing any other; no valid mode forgets it.
  static void setConnectionMode(const std::string& serviceId, std::optional<std::string> mode);
  static std::optional<std::string> connectionModeFor(const std::string& serviceId);
  static std::string modeFor(const std::string& serviceId, const std::string& storedMode);

  // Journal lines oldest first; nothing older than the newest "carrier ready" line is read.
  static KestrixJournalReading fromJournal(const std::vector<std::string>& lines);

  // Tests: forgets the connection mode and the grant fetches under way.
  static void resetForTest();
};

}  // namespace quelvo
