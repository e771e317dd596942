#pragma once
// The sharing page's state, shared by its actions (sharing_page.cpp) and its view
// (sharing_page_view.cpp).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/service_share.h"
#include "pages/settings/sharing_page.h"
#include "services/my_api/data_or_failure.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo::sharing_page {

class SharingPageState : public State<SharingPage> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

  // ---- actions (sharing_page.cpp) ----
  Task<void> _reload();
  Task<void> _load();
  Task<void> _probeSpeedLimit(int64_t generation);
  Task<void> _loadGuestProtocolLock();
  Task<void> _toggleGuestProtocolLock(bool value);
  Task<void> _cancelInvite(PendingShareInvite invite);
  Task<void> _revoke(OutgoingShare share);
  Task<void> _leave(IncomingShare share);
  Task<void> _pasteCode();
  Task<void> _openSpeedLimit(OutgoingShare share);
  Task<std::optional<std::string>> _pickSpeedLimitService(const OutgoingShare& share);
  Task<void> _openShareSubscription();
  // A destructive question about one row; true when confirmed while the page is here and idle.
  Task<bool> _confirmDanger(std::string body, std::string key, std::string yes, std::string title);
  // Row `id` reads busy; the last notice and error are cleared.
  void _markBusy(int64_t id);
  // After a row's change the row is idle again; false, with its message shown, when it failed.
  template <class T>
  bool _settled(const DataOrFailure<T>& answer) {
    setState([this] { _busyId.reset(); });
    if (answer.isSuccess()) return true;
    setState([&] { _error = answer.message()->display(); });
    return false;
  }
  // A row's change went through: its notice shows and the lists load again.
  Task<void> _doneAndLoad(std::string notice);

  std::optional<std::string> _speedLimitServiceOf(const OutgoingShare& share) const;
  std::vector<std::string> _speedLimitChoices(const OutgoingShare& share) const;
  std::string _serviceName(const std::string& serviceId, const OutgoingShare& share) const;
  std::function<void(BuildContext&)> _recreateAction(const std::string& serviceId) const;
  std::optional<std::string> _lockServiceId() const;
  std::string _scopeLabel(ShareScope scope, const std::optional<std::string>& location) const;

  // ---- view (sharing_page_view.cpp) ----
  Widget _tabs();
  Widget _note();
  // A tab's section, one entry per card or line, each built only when the page's lazy list
  // comes near it.
  using SectionEntries = std::vector<std::function<Widget()>>;
  SectionEntries _outgoingSection();
  SectionEntries _incomingSection();
  Widget _shareCard(const OutgoingShare& share);
  Widgets _speedBadges(const OutgoingShare& share);
  Widget _inviteCard(const PendingShareInvite& invite);
  Widget _incomingCard(const IncomingShare& share);
  Widgets _incomingSpeedLines(const IncomingShare& share);
  Widget _wideButton(Key key, IconData icon, const std::string& label, std::function<void()> onTap);
  Widget _lockCard();
  Widget _smallButton(Key key, const std::string& label, bool danger, std::function<void()> onTap);

  bool _incoming = false;
  bool _loading = true;
  OutgoingShares _outgoing;
  std::vector<IncomingShare> _incomingShares;
  ActiveServiceList _loadServices;
  ActiveServiceList _ownedServices;
  std::optional<int64_t> _busyId;
  bool _speedLimitsAvailable = false;
  bool _guestProtocolLock = false;
  std::optional<std::string> _notice;
  std::optional<std::string> _error;
  // Only the newest load applies: an older one finishing last would bring back older lists.
  int64_t _loadGeneration = 0;
  int64_t _lockGeneration = 0;
};

}  // namespace quelvo::sharing_page
