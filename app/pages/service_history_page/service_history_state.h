#pragma once
// The service history page's state: the list shown, the newest load and action, the busy cards
// and the unfolded timelines. Every continuation checks the page's lifetime and its account.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "pages/service_history_page/service_history_page.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

inline constexpr const char* kServiceHistoryScreen = "ServiceHistoryPage";

using ServiceHistoryResult = DataOrFailure<std::vector<ServiceHistoryItem>>;

// The actions a card offers; a missing one is not offered (or drawn disabled).
struct ServiceHistoryCardActions {
  std::function<void()> toggle, renew, remove, pay, restore;
};

class ServiceHistoryPageState : public State<ServiceHistoryPage> {
 public:
  void initState() override;
  void didChangeDependencies() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // ---- life and loading (service_history_load.cpp) ----
  bool _consumerCurrent() const;
  Task<void> _load();
  Task<void> _afterDelete();
  // The list read again from the server after an order or renewal page closed.
  Task<void> _reloadFresh();
  // Whether the page still serves the account it opened for: the pages it opens ask this.
  std::function<std::optional<bool>()> _ownerTest(Alive alive) const;
  // An action on `id` taken by the page (superseding the one before): its test of still owning
  // the outcome. None while one runs on `id` or once the page serves another account.
  std::optional<std::function<bool()>> _claimAction(const std::string& id);

  // ---- actions (service_history_actions.cpp) ----
  Task<void> _pay(ServiceHistoryItem item);
  Task<void> _renew(std::string id);
  Task<void> _restoreCanceled(std::string id);
  Task<void> _deletePending(std::string id);
  Task<void> _deleteSuspended(std::string id);
  ServiceHistoryCardActions _actionsFor(const ServiceHistoryItem& item);

  // ---- layout (service_history_layout.cpp, service_history_card.cpp) ----
  // The list's items: one state display, or the intro, the groups' headers and the cards.
  std::vector<std::function<Widget(BuildContext&)>> _items(BuildContext& context);
  Widget _card(BuildContext& context, const ServiceHistoryItem& item, bool expanded,
               const ServiceHistoryCardActions& actions, double width);

  std::optional<AccountRequestScope> _consumerAccount;
  std::optional<ServiceHistoryResult> _result;
  bool _loading = true;
  Generation _loadToken;
  Generation _actionToken;
  int64_t _loadSerial = 0;
  std::optional<std::pair<int64_t, int64_t>> _errorEpisode;
  std::set<std::string> _busy;
  std::set<std::string> _expanded;
  std::optional<std::string> _language;
  Subscription _catalogListener;
};

}  // namespace quelvo
