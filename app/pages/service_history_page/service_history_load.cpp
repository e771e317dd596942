// The history page's life: start, the language that decides what is read and shown from the
// cache, the load and the step after any change.
#include <utility>

#include "localization/translations.h"
#include "pages/service_history_page/service_history_state.h"
#include "services/my_api/my_api.h"
#include "services/my_api/service_history_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/service_history_cache.h"
#include "services/service_place.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/inherited.h"

namespace quelvo {
namespace {

// "en_US" and "en-US" load as "en".
std::string historyLanguageOf(const std::string& locale) {
  return locale.substr(0, locale.find_first_of("_-"));
}

}  // namespace

std::unique_ptr<StateBase> ServiceHistoryPage::createState() const {
  return std::make_unique<ServiceHistoryPageState>();
}

Widget MakeServiceHistoryPage(ServiceHistoryPageArgs args) {
  return std::make_shared<ServiceHistoryPage>(std::move(args));
}

// The account is settled once here, from the arguments or captured at opening, and every later
// check compares against it. Loading waits for didChangeDependencies, because a request needs the
// language.
void ServiceHistoryPageState::initState() {
  AppActionEvents::screen("service_history");
  const auto& a = widget().args;
  _consumerAccount = a.accountScope ? *a.accountScope : MyAPI::captureAccountRequestScope();
  spawn(ServicePlaceCatalog::warm(), "service history places");
  const Alive alive = this->alive();
  // Place names appear once the catalogue has them.
  _catalogListener = ServicePlaceCatalog::revision().addListener([this, alive] {
    if (alive && mounted()) setState([] {});
  });
}

// This can run again for unrelated changes, so an unchanged language ends it. _language starts
// empty, so the first run always loads; going from "en_US" to "en_GB" stays "en" and loads
// nothing.
void ServiceHistoryPageState::didChangeDependencies() {
  const std::string language = historyLanguageOf(localeOf(context()).locale);
  if (_language == language) return;
  _language = language;
  // A cached list is put up before the request starts, so a failed load finds something shown and
  // leaves it there.
  if (_consumerAccount) {
    if (const auto cached = ServiceHistoryCache::read(*_consumerAccount, _language)) {
      _result = ServiceHistoryResult::data(**cached);
      _errorEpisode.reset();
    }
  }
  spawn(_load(), "service history load");
}

void ServiceHistoryPageState::dispose() { _catalogListener = Subscription(); }

bool ServiceHistoryPageState::_consumerCurrent() const {
  if (!mounted() || !_consumerAccount || !_consumerAccount->isCurrentNativeSession()) return false;
  const auto& isCurrent = widget().args.isCurrent;
  return !isCurrent || isCurrent();
}

// The token is bumped before the account check, so even a load that stops at once supersedes the
// one still running.
Task<void> ServiceHistoryPageState::_load() {
  const Alive alive = this->alive();
  const Generation::Token token{_loadToken.bump()};
  if (!_consumerCurrent()) co_return;
  const auto owned = [this, alive, token] {
    return alive && _consumerCurrent() && _loadToken.isCurrent(token);
  };
  ++_loadSerial;
  // The serial makes each load's episode distinct: with account revision 4, the second and third
  // loads give {4, 2} and {4, 3}, so two failures in a row can be told apart.
  const std::pair<int64_t, int64_t> episode{_consumerAccount->expectedAccountRevision(),
                                            _loadSerial};
  setState([this] { _loading = true; });
  const AccountRequestScope scope = *_consumerAccount;
  auto reading = ServiceHistoryApi::getServiceHistory(
      scope, [owned] { return std::optional<bool>(owned()); }, _language);
  ServiceHistoryResult answer = co_await reading;
  // A superseded load leaves _loading alone, since the newer load clears it.
  if (!owned()) co_return;
  // The write must come before the setState below, which moves the answer away.
  if (answer.isSuccess() && answer.value())
    ServiceHistoryCache::write(scope, _language, *answer.value());
  setState([&] {
    _loading = false;
    const bool shown = _result && _result->isSuccess() && _result->value();
    // A failed refresh keeps the list on screen and changes nothing else.
    if (!answer.isSuccess() && shown) return;
    _errorEpisode = answer.isSuccess() ? std::nullopt : std::optional(episode);
    _result = std::move(answer);
  });
}

// The alive flag is tested first, so the page pointer is not followed once the page is gone.
std::function<std::optional<bool>()> ServiceHistoryPageState::_ownerTest(Alive alive) const {
  const ServiceHistoryPageState* page = this;
  return [page, alive] { return std::optional<bool>(alive && page->_consumerCurrent()); };
}

// The busy check comes before the bump, so a second tap on a busy card leaves the running action
// its ownership. The token is shared by all cards: an action on B ends A's claim. Adding the id to
// _busy is left to the caller.
std::optional<std::function<bool()>> ServiceHistoryPageState::_claimAction(const std::string& id) {
  if (_busy.contains(id)) return std::nullopt;
  const Alive alive = this->alive();
  const Generation::Token token{_actionToken.bump()};
  if (!_consumerCurrent()) return std::nullopt;
  return
      [this, alive, token] { return alive && _consumerCurrent() && _actionToken.isCurrent(token); };
}

Task<void> ServiceHistoryPageState::_reloadFresh() {
  ServiceHistoryCache::clear();
  if (!_consumerCurrent()) co_return;
  auto loading = _load();
  co_await loading;
}

Task<void> ServiceHistoryPageState::_afterDelete() {
  ServiceHistoryCache::clear();
  if (!_consumerCurrent()) co_return;
  ServicesRefreshArgs args;
  args.accountScope = *_consumerAccount;
  // The refresh runs on its own so the page's reload need not wait for it. The lambda captures
  // nothing and takes the arguments by value, so they live in the coroutine after this function
  // moves on.
  spawn(
      [](ServicesRefreshArgs a) -> Task<void> {
        try {
          auto refreshing = ActiveServicesCacheService::requestRefresh(std::move(a));
          co_await refreshing;
        } catch (const std::exception&) {
          // The services list catches up at its next refresh.
        }
      }(std::move(args)),
      "service history services refresh");
  if (!mounted()) co_return;
  auto loading = _load();
  co_await loading;
}

}  // namespace quelvo
