// Moving the page's service to the selected city, and the other actions of the button.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "localization/translations.h"
#include "models/place_text.h"
#include "pages/change_location/change_location_page_state.h"
#include "services/my_api/change_location_api.h"
#include "services/my_api/split_intent_call.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/server_config_timer.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// The move call hands the closed-location refusal's body on as it came; the flow reads the
// answer's alternatives.
Task<DataOrFailure<Nothing>> moveWithClosedAnswer(MoveRequest request, bool acceptClosed) {
  auto sending = request(acceptClosed);
  DataOrFailure<Nothing> result = co_await sending;
  const auto* body = result.detailsAs<nlohmann::json>();
  if (result.code() != std::optional<std::string>(kRuClosedCode) || !body) co_return result;
  const auto answer = RuClosedAnswer::fromResponse(409, *body);
  if (!answer) co_return result;
  co_return DataOrFailure<Nothing>::expected(*result.message(), result.code(), *answer);
}

Task<RuClosedOutcome> moveAskingRuClosed(BuildContext* context, MoveRequest request) {
  RuClosedRequest<Nothing> reading = [request](bool acceptClosed) {
    return moveWithClosedAnswer(request, acceptClosed);
  };
  return requestAskingRuClosed<Nothing>(context, std::move(reading));
}
Task<void> reconnectAfterMove(std::string serviceId, ProtocolAfterMove resolver) {
  ReconnectArgs args;
  args.resolveProtocol = std::move(resolver);
  const auto reconnecting = MyVPN::reconnectIfActive(std::move(serviceId), std::move(args));
  co_await reconnecting;
}
Task<void> saveStartTime(std::string serviceId) {
  return ServerConfigTimer::saveConfigStartTime(std::move(serviceId));
}
Task<void> dropProfile(std::string serviceId, std::function<bool()> isCurrent) {
  return KestrixProfileCache::invalidate(std::move(serviceId), std::move(isCurrent));
}
Task<void> dropServices(std::string serviceId) {
  return ActiveServicesCacheService::invalidateAfterReinstallOrChangeLocation(std::move(serviceId));
}

// The order's split intent goes out through the split intent call.
Task<bool> sendSplitIntent(AccountRequestScope scope, SplitIntentRequest intent,
                           std::function<bool()> isCurrent) {
  SplitIntentArgs args;
  args.scope = scope;
  args.isCurrent = std::move(isCurrent);
  args.homeDirect = intent.homeDirect;
  args.entryPackageId = intent.entryPackageId;
  args.entryServiceId = intent.entryServiceId;
  args.exitPackageId = intent.exitPackageId;
  args.exitServiceId = intent.exitServiceId;
  for (const auto& r : intent.rules) {
    args.rules.push_back(
        {.country = r.country, .exitPackageId = r.exitPackageId, .exitServiceId = r.exitServiceId});
  }
  return SplitIntentApi::setSplitIntent(std::move(args));
}
// A slot order cannot take fewer places: the sheet offers another city, waiting or closing.
Task<SharedCapacityChoice> slotCapacitySheet(BuildContext* context, SharedCapacityAnswer answer) {
  const RuClosedView view = RuClosedView::of(context);
  BuildContext* shown = view.shown();
  if (!shown) co_return SharedCapacityChoice::close;
  auto showing = showSharedCapacitySheet(*shown, std::move(answer), false);
  const SharedCapacityResult result = co_await showing;
  co_return result.choice;
}

}  // namespace

ChangeLocationSeams& changeLocationSeams() {
  static ChangeLocationSeams seams{
      {"requestAskingRuClosed", moveAskingRuClosed},
      {"MyVPN::reconnectIfActive", reconnectAfterMove},
      {"ServerConfigTimer::saveConfigStartTime", saveStartTime},
      {"KestrixProfileCache::invalidate", dropProfile},
      {"ActiveServicesCache::invalidateAfterReinstallOrChangeLocation", dropServices},
      {"MyAPI::setSplitIntent", sendSplitIntent},
      {"showSharedCapacitySheet", slotCapacitySheet},
      // The trial's module always puts its page in: a call without it is a fault, not a page
      // that silently never opens.
      {"NopayBestLocationPage::open",
       [](BuildContext&, std::shared_ptr<NopayLocationSource>) -> Task<bool> {
         throw std::logic_error("NopayBestLocationPage::open: the trial's module is not installed");
       }},
  };
  return seams;
}

std::string ChangeLocationPage::moveFailureText(const std::optional<std::string>& message,
                                                const std::optional<std::string>& code) {
  if (code == std::optional<std::string>("location_price_higher"))
    return tr("change_location_price_higher");
  const std::string trimmed = place_text::trimmed(message.value_or(""));
  if (trimmed.empty()) return tr("unexpected_error");
  for (const char* start : {"No package in group ", "No matching pricing found",
                            "Pricing period mismatch", "Pricing currency mismatch"}) {
    if (trimmed.starts_with(start)) return tr("change_location_no_same_term");
  }
  return trimmed;
}

bool ChangeLocationPage::freeEntryAllowed(const ChangeLocationArgs& a) {
  const bool newOrder = !a.service && !a.nopaySource;
  return a.showFreeEntry && a.freeEntryPlacement != "hidden" && newOrder &&
         !(a.sharedSlotOnly || a.addSharedSlot) && !a.slotOnly && !a.trialOffer &&
         !a.pendingOrder && !a.shared && !a.freeTab && !a.proceedAtOnce;
}

bool ChangeLocationPageState::_freeEntryShown() const {
  return ChangeLocationPage::freeEntryAllowed(widget().args);
}

void ChangeLocationPageState::_onPickerSelected(const VpnCountry& country, const VpnCity& city) {
  setState([&] {
    _actionToken = std::make_shared<int>(0);
    _busy = false;
    _userPicked = true;
    if (_planning()) {
      _pickCity(country, city);
    } else {
      _select(country, city);
    }
    _error.reset();
  });
}

Task<void> ChangeLocationPageState::_submitChangeLocation() {
  auto token = std::make_shared<int>(0);
  _actionToken = token;
  const Currency current = _actionCurrency(token);
  if (!current()) co_return;
  const ActiveServicePtr service = widget().args.service;
  if (!_country || !_city || !service || service->id.empty()) {
    setState([this] { _error = tr("please_select_location_and_package"); });
    co_return;
  }
  const std::string serviceId = service->id;
  const std::string groupId = _country->id;
  const std::string cityId = _city->cityId;
  _recordLocationSelected();
  setState([this] {
    _busy = true;
    _error.reset();
  });
  const AccountRequestScope scope = *_consumerAccount;
  OwnerTest moveCurrent = [current] { return std::optional<bool>(current()); };
  MoveRequest request = [scope, cityId, groupId, moveCurrent, serviceId](bool acceptClosed) {
    return ChangeLocationApi::changeLocation({.ruOpenCheck = true, .acceptClosed = acceptClosed},
                                             scope, cityId, groupId, moveCurrent, serviceId);
  };
  auto asking = changeLocationSeams().requestAskingRuClosed(&context(), request);
  const RuClosedOutcome outcome = co_await asking;
  if (!current()) co_return;
  if (!outcome.result) {
    setState([this] { _busy = false; });
    if (outcome.alternative && _selectRuAlternative(*outcome.alternative))
      spawn(_submitChangeLocation(), "move");
    co_return;
  }
  const DataOrFailure<Nothing>& result = *outcome.result;
  if (!result.isSuccess()) {
    setState([&] {
      _busy = false;
      _error = ChangeLocationPage::moveFailureText(result.message()->display(), result.code());
    });
    co_return;
  }
  auto starting = changeLocationSeams().saveConfigStartTime(serviceId);
  co_await starting;
  if (!current()) co_return;
  auto profile = changeLocationSeams().invalidateProfile(serviceId, current);
  co_await profile;
  if (!current()) co_return;
  auto services = changeLocationSeams().invalidateServices(serviceId);
  co_await services;
  if (!current()) co_return;
  const VPNProtocolType before = MyVPN::state()._selectedProtocol;
  ProtocolAfterMove resolver = [before](const ActiveService& fresh) {
    return VPNProtocolFactory::resolveProtocolAfterLocationChange(fresh, before);
  };
  auto reconnecting = changeLocationSeams().reconnectIfActive(serviceId, resolver);
  co_await reconnecting;
  if (!current()) co_return;
  MyNavigator::pop(context(), std::any(true));
}

bool ChangeLocationPageState::_selectRuAlternative(const RuClosedAlternative& alternative) {
  for (const auto& country : _countries) {
    if (country.id != alternative.groupId) continue;
    for (const auto& city : country.cities()) {
      const bool holds =
          std::any_of(city.packages.begin(), city.packages.end(),
                      [&](const VpnPackage& p) { return p.id == alternative.packageId; });
      if (holds || (alternative.cityId && *alternative.cityId == city.cityId)) {
        setState([&] {
          _select(country, city);
          _error.reset();
        });
        return true;
      }
    }
  }
  return false;
}

Task<void> ChangeLocationPageState::_applyNopayLocation() {
  const Alive alive = this->alive();
  auto source = widget().args.nopaySource;
  if (!source || !_country || _busy) co_return;
  const auto exit = source->exitOf(*_country, _city);
  if (!exit) co_return;
  setState([this] {
    _busy = true;
    _error.reset();
  });
  auto applying = source->apply(*exit, context());
  const bool applied = co_await applying;
  if (!alive || !mounted()) co_return;
  setState([this] { _busy = false; });
  if (applied) {
    MyNavigator::pop(context(), std::any(true));
  } else {
    setState([&] { _error = source->failureMessage(); });
  }
}

void ChangeLocationPageState::_openFree() {
  if (_city)
    if (auto package = _city->defaultPackage()) {
      _actionToken = std::make_shared<int>(0);
      OpenSubscriptionArgs free;
      free.initialFreeTab = true;
      spawn(_openSubscriptionPage(*package, free), "subscription page");
      return;
    }
  spawn(_openFreePage(), "free page");
}

Task<void> ChangeLocationPageState::_openFreePage() {
  const Alive alive = this->alive();
  auto pushed = pages().openFor<bool>(context(), kFreeVpnRoute, FreeVpnPageArgs{"location_picker"});
  const std::optional<bool> answer = co_await pushed;
  if (!alive || !mounted()) co_return;
  const auto& running = MyVPN::state().activeServiceId;
  if (answer == true || (running && running->starts_with("free:")))
    if (NavigatorState* navigator = navigatorOf(context())) navigator->maybePop(std::any(true));
}

}  // namespace quelvo
