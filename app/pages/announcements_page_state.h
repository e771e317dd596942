#pragma once
// The inbox page's state, shared by its logic and its view.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "pages/announcements_page.h"
#include "services/announcements/inbox_entry.h"
#include "services/my_api/account_request_scope.h"
#include "services/notifications/push_target.h"

namespace quelvo {

class Route;

class AnnouncementsPageState : public State<AnnouncementsPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  Task<void> _load();
  Task<void> _loadHidden(bool more = false);
  Task<void> _markAllRead();
  // A hide or restore the user asked for, as it was sent and answered.
  struct HiddenChange {
    std::string id;
    AccountRequestScope scope;
    int64_t intent = 0;
    std::weak_ptr<Route> route;
    bool ok = false;
  };
  // Sends it; nothing when the entry's change was already pending, or when the answer came to a
  // page or an intent that moved on.
  Task<std::optional<HiddenChange>> _submitHidden(InboxEntry entry, bool hidden);
  Task<void> _hide(InboxEntry entry);
  Task<void> _undo(InboxEntry entry, AccountRequestScope scope);
  Task<void> _restoreHidden(InboxEntry entry);
  Task<void> _open(InboxEntry entry);
  Task<void> _openOne(InboxEntry entry);
  static PushData _openedData(const InboxEntry& entry);
  void _toggleHidden();

  int64_t _beginIntent(const InboxEntry& entry);
  bool _intentCurrent(const InboxEntry& entry, int64_t intent,
                      const AccountRequestScope& scope) const;
  // Newest first; normal mode: the feeds and the delivered, shown reminders; hidden mode: the
  // hidden list and the delivered, hidden reminders.
  std::vector<InboxEntry> _entries() const;
  int64_t _countFor(InboxFilter filter, const std::vector<InboxEntry>& entries) const;
  // The mark-all button's test: signed in and an unread announcement, notification or reminder.
  bool _hasUnread() const;
  void _accountChanged();

  bool _loading = true;
  bool _markingAll = false;
  int64_t _markGeneration = 0;
  InboxFilter _filter = InboxFilter::all;
  std::set<std::string> _pending;
  std::map<std::string, int64_t> _intents;
  bool _showHidden = false;
  std::vector<InboxEntry> _hiddenEntries;
  int64_t _hiddenGeneration = 0;
  int64_t _hiddenPage = 0;
  bool _hiddenHasMore = false;
  bool _opening = false;

 private:
  Widget _empty() const;
  Widget _list(const std::vector<InboxEntry>& shown);
  std::weak_ptr<Route> _route();
  static bool _routeCurrent(const std::weak_ptr<Route>& route);
  void _refresh() {
    if (mounted()) setState();
  }
  // An error snack bar that reports its impression while `stillShown` holds.
  void _showError(const std::string& key, std::string identity, std::function<bool()> stillShown);
  // The failure of an intent on `entry`, shown while that intent is the entry's last and the
  // page's route is current.
  void _showEntryError(const std::string& key, const InboxEntry& entry, int64_t intent,
                       AccountRequestScope scope, std::weak_ptr<Route> route);
  void _showHiddenNotice(const InboxEntry& entry, AccountRequestScope scope);
  // An entry's restore answered: it leaves the hidden list when the restore went through.
  void _settleRestore(const std::string& id, bool ok);
  // A hide or restore that failed: the hidden list, when it shows, is read again before the error.
  Task<void> _hiddenChangeFailed(const std::string& key, InboxEntry entry, int64_t intent,
                                 AccountRequestScope scope, std::weak_ptr<Route> route);

  std::vector<Subscription> subscriptions_;
};

}  // namespace quelvo
