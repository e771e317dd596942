#pragma once
// Which service home acts on: it follows the engine's running or pinned service, keeps the
// customer's pick, jumps to a service just bought (holding off free services until it is listed),
// offers a newly appeared paid service once after a free one, sends a saved paired entry back to
// its exit, and falls back to shared or guest services. Also the reset and reload after settings
// and purchases, the per-service ownership snapshot and the home cards' reconciliation.
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "pages/home/home_context.h"

namespace quelvo {

constexpr auto kPurchaseHold = std::chrono::seconds(60);
constexpr auto kPurchaseHoldTimer = std::chrono::milliseconds(60050);

class ServiceSelection {
 public:
  explicit ServiceSelection(HomeContext& context) : ctx_(context) {}

  void _ensureSelectedService();
  std::optional<std::string> _pinnedServiceId();
  // (avoid free, purchased service id)
  std::pair<bool, std::optional<std::string>> _purchasedSelection(
      const std::optional<std::string>& lastConnectedId);
  bool _holdForPurchase();
  ActiveServicePtr _migratedPairSelection(ActiveServicePtr service);
  ActiveServiceList _withSavedFreeService(const ActiveServiceList& services);
  Task<void> _resetRuntimeServicesAndReload(bool forceDisconnect, bool ipFamilyChanged);
  bool _recordOperationSnapshot(const ActiveServiceList& answer, const ActiveServiceList& listed,
                                int64_t revision, const std::string& owner,
                                const AccountRequestScope& scope);
  void _reconcileHomeCards();
  std::optional<std::string> _operationCardKey(const ActiveService& service);

 private:
  HomeContext& ctx_;
};

}  // namespace quelvo
