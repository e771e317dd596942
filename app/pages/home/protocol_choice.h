#pragma once
// The one protocol home keeps for the selected service: narrowed per service (Kestrix-only
// services, split routing that pins Kestrix), chosen automatically or by the customer after the
// Russia warning where it applies, and following the daemon's list and the backend's catalogue.
#include <optional>
#include <vector>

#include "pages/home/home_context.h"
#include "pages/home/home_page.h"

namespace quelvo {

class ProtocolChoice {
 public:
  ProtocolChoice(HomeContext& context, HomeCatalogLoader catalogLoader = {})
      : ctx_(context), catalogLoader_(std::move(catalogLoader)) {}
  void setCatalogLoader(HomeCatalogLoader loader) { catalogLoader_ = std::move(loader); }

  // Free, VPN tier "shared" or corporate.
  static bool _kestrixOnlyService(const ActiveService* service);
  std::vector<VPNProtocolType> _availableProtocols();
  bool _splitPinsKestrix(const ActiveService* service);
  bool _splitPinsKestrix();
  std::optional<VPNProtocolType> _automaticProtocol(const std::vector<VPNProtocolType>& list);
  void _syncSelectedProtocolWithService();
  void _reportAutomaticProtocolSwitch(VPNProtocolType previous);
  Task<bool> _refreshDaemonProtocols();
  Task<void> _loadProtocolCatalog();
  Task<void> _customerPicksProtocol(VPNProtocolType protocol);

 private:
  HomeContext& ctx_;
  HomeCatalogLoader catalogLoader_;
};

}  // namespace quelvo
