#pragma once
// Per service, when a tunnel of it was last confirmed connected (milliseconds since the epoch,
// UTC; 1 marks a service known only from the older active-service key). The home screen orders
// and selects services by it and re-sorts when it changes.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/serial_chain.h"
#include "foundation/task.h"
#include "models/active_service.h"

namespace quelvo {

inline constexpr const char* kConnectionHistoryKey = "vpn.service_connection_history.v1";
inline constexpr const char* kLegacyActiveServiceKey = "vpn.active_service_id";

class VpnConnectionHistory : public ChangeNotifier {
 public:
  static VpnConnectionHistory& instance();

  // Reads the stored history once per process; later calls share that load.
  Task<void> load();
  // Records now (strictly later than every other record), notifies, then writes on the chain.
  Task<void> recordConnected(std::string serviceId);
  std::optional<int64_t> connectedAtMs(const std::string& serviceId) const;
  std::optional<std::string> lastConnectedServiceId() const;
  // The latest confirmed connect; none when only the legacy marker (or nothing) is known.
  std::optional<WallTime> lastConnectedAt() const;
  // The pinned service first, then the most recently connected; ties keep their order.
  ActiveServiceList sorted(const ActiveServiceList& services,
                           std::optional<std::string> pinnedId) const;
  bool loaded() const { return loaded_; }

  static void resetForTest();

 private:
  Task<void> readOnce();

  std::vector<std::pair<std::string, int64_t>> connectedAt_;  // map order
  bool loaded_ = false;
  std::optional<Task<void>> loadInFlight_;
  SerialChain chain_;  // the writes, in call order
};

}  // namespace quelvo
