#pragma once
// The state of the Happ connect page, private to the page (its files under app/pages/happ and
// its tests). Loading and actions are in happ_connect_state.cpp, the frame and layouts in
// happ_connect_view.cpp, the cards in happ_connect_cards.cpp.
//
// Every load notes _loadGeneration and the account revision before its first wait and drops its
// result when either moved, so a later load or an account change silently wins. Rotation and
// unlinking check the mount and the account revision and refuse to start while one of their kind
// runs.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/happ_sub_link.h"
#include "pages/happ/happ_connect_page.h"
#include "pages/happ/happ_connect_parts.h"
#include "services/happ_connect_policy.h"
#include "widgets/scroll.h"

namespace quelvo {

inline constexpr auto kHappAccountLoadLimit = std::chrono::seconds(6);
inline constexpr const char* kHappUpgradeX2Source = "happ_upgrade_x2";
inline constexpr const char* kHappFreePaywallSource = "happ_free_paywall";

class HappConnectPageState : public State<HappConnectPage> {
 public:
  void initState() override;
  void didUpdateWidget(const HappConnectPage& old) override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // What the page holds, for tests.
  const ActiveServiceList& services() const { return _services; }
  const std::optional<std::string>& selectedServiceId() const { return _selectedServiceId; }
  const std::optional<HappSubLink>& link() const { return _link; }
  bool loading() const { return _loading; }
  bool paywall() const { return _paywall; }
  bool rotating() const { return _rotating; }
  const std::optional<std::string>& status() const { return _status; }
  bool statusIsError() const { return _statusIsError; }

  // The account loader the policy refresh runs: the account information for checkout, at most
  // 6 s, only while the account revision is still `revision`. None in the test environment or
  // while signed out.
  static HappAccountLoader accountLoader(int64_t revision);

 private:
  // ---- loading and actions ----
  Task<void> _loadInitial();
  static Task<ActiveServiceList> _fetchServices(int64_t revision);
  Task<void> _loadServiceLink(std::string serviceId, int64_t generation, int64_t revision);
  void _selectService(const std::string& serviceId);
  Task<void> _rotateLink();
  Task<void> _copyHappLink();
  Task<void> _importToHapp();
  Task<void> _removeDevice(HappSubLink link, HappHwidDevice device);
  Task<void> _openUpgradeCheckout(bool x2);
  void _showStatus(std::string text, bool isError = false);
  void _onAccountChanged();
  void _onPolicyChanged();
  ActiveServicePtr _selectedService() const;
  bool _accountChangedSince(int64_t revision) const;

  // ---- view ----
  Widget _buildServiceSelector(happ::WidthClass widthClass);
  Widget _buildFeedbackBanner();
  Widget _buildErrorRetryCard();
  Widget _buildFreePaywallContent(bool wide);
  Widget _buildMobilePaidLayout(const HappSubLink& link, bool compact);
  Widget _buildDesktopPaidLayout(const HappSubLink& link);
  Widget _buildHeroProfileCard(const HappSubLink& link, bool roomy, bool hideSubtitleWhenQrOpen);
  Widget _buildInlineQrPanel(const HappSubLink& link, bool roomy);
  Widget _buildSingleLocationCard(bool roomy);
  Widget _buildRoutesMatrixCard(const HappSubLink& link, bool roomy);
  Widget _buildUpgradeX2Card(bool roomy);
  Widget _buildDevicesCard(const HappSubLink& link, bool roomy);
  Widget _buildDeviceRow(const HappSubLink& link, const HappHwidDevice& device, bool roomy);
  Widget _buildRotateAndCompatibilityCard(bool roomy);
  // The items of the narrow layout shared by the wide one's left column (hero to x2 card).
  Widgets _linkCards(const HappSubLink& link, bool roomy, bool hideSubtitleWhenQrOpen);

  ActiveServiceList _services;
  std::optional<std::string> _selectedServiceId;
  std::optional<HappSubLink> _link;
  bool _loading = true;
  bool _rotating = false;
  std::optional<int64_t> _removingDeviceId;
  bool _paywall = false;
  bool _qrOpen = false;
  std::optional<std::string> _status;
  bool _statusIsError = false;
  int64_t _loadGeneration = 0;
  std::vector<Subscription> _listeners;
  ScrollController _scroll;
};

}  // namespace quelvo
