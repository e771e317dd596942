// The page's life cycle and its catalogue load with the follow-ups that run after it.
#include <algorithm>

#include "features/best_location/screens/best_location_page.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/change_location/change_location_page_state.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/my_api/change_location_api.h"
#include "services/my_api/order_api.h"
#include "services/my_api/package_list_api.h"
#include "services/my_api/subscription_slot_api.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/page_registry.h"
#include "widgets/lifecycle.h"

namespace quelvo {

namespace {
constexpr Logger kChangeLocationLoadLog("ChangeLocationPage");
}  // namespace

std::unique_ptr<StateBase> ChangeLocationPage::createState() const {
  return std::make_unique<ChangeLocationPageState>();
}

Widget MakeChangeLocationPage(ChangeLocationArgs args) {
  return make<ChangeLocationPage>(std::move(args));
}

void installChangeLocationPages(PageRegistry& pages) {
  for (const char* route : {kChangeLocationPageRoute, kAddNewServerPageRoute})
    pages.add<ChangeLocationArgs>(
        route, [](const ChangeLocationArgs& args) { return MakeChangeLocationPage(args); });
  pages.add<BestLocationPageArgs>(kBestLocationPageRoute, [](const BestLocationPageArgs& args) {
    return MakeBestLocationPage(args);
  });
}

void ChangeLocationPageState::initState() {
  const auto& a = widget().args;
  _consumerAccount = a.accountScope ? *a.accountScope : MyAPI::captureAccountRequestScope();
  TrialOfferAnalytics::screenView("change_location");
  _rttChanges = LocationRttCache::changes().addListener([this] {
    if (!mounted()) return;
    _applyMeasuredSelection();
    setState();
  });
  spawn(LocationRttCache::load(), "rtt cache load");
  _country.reset();
  _error.reset();
  if (_isNewOrderMode() && !_sharedSlotMode() && !a.trialOffer) {
    OwnerTest current = [this, alive = this->alive()] {
      return std::optional<bool>(alive && _consumerCurrent());
    };
    if (a.shared && !a.slotOnly) {
      _sharedSlots =
          SubscriptionSlotApi::getSubscriptionSlots(*_consumerAccount, current, "shared");
    } else {
      _personalSlots =
          SubscriptionSlotApi::getSubscriptionSlots(*_consumerAccount, current, "personal");
    }
  }
  spawn(loadPackages(), "change location load");
}

void ChangeLocationPageState::dispose() {
  _rttChanges.reset();
  _bestRun.drop();
  // The unpaid order this page resumed is no longer being replaced.
  const auto& order = widget().args.pendingOrder;
  if (order && _consumerAccount && _consumerAccount->isCurrentNativeSession() &&
      OrderApi::replacingInvoiceId() == std::optional<std::string>(order->invoiceId))
    OrderApi::setReplacingInvoiceId(std::nullopt);
}

bool ChangeLocationPageState::_consumerCurrent() const {
  if (!mounted() || !_consumerAccount || !_consumerAccount->isCurrentNativeSession()) return false;
  const auto& test = widget().args.isCurrent;
  return !test || test().value_or(true);
}

std::optional<PlaceChoice> ChangeLocationPageState::_findCity(
    const std::string& countryId, const std::optional<std::string>& cityId,
    const std::optional<std::string>& packageId) const {
  for (const auto& country : _countries) {
    if (!countryId.empty() && country.id != countryId) continue;
    for (const auto& city : country.cities()) {
      if (cityId && city.cityId == *cityId) return PlaceChoice{city, country};
      if (packageId)
        for (const auto& p : city.packages)
          if (p.id == *packageId) return PlaceChoice{city, country};
    }
  }
  return std::nullopt;
}

std::optional<PlaceChoice> ChangeLocationPageState::_locate(const std::string& packageId) const {
  return _findCity("", std::nullopt, packageId);
}

void ChangeLocationPageState::_select(const VpnCountry& country, const VpnCity& city) {
  _country = country;
  _city = city;
}

void ChangeLocationPageState::_takeCatalogue(const std::vector<VpnCountry>& countries) {
  _countries = _sharedCatalogue() ? sharedSlotCountries(countries) : countries;
  if (_sharedCatalogue() && _countries.empty() && !countries.empty())
    _error = tr("shared_no_locations");
}

// The place a shared or exit-bound order opens with: the named exit where it is sold.
void ChangeLocationPageState::_preselectShared() {
  const auto& a = widget().args;
  if (!(a.shared || a.exitCountry) || !a.proceedAtOnce || !_isNewOrderMode() || _sharedSlotMode())
    return;
  if (auto found = pickSharedLocation(_countries, a.exitCity, a.exitCountry, a.shared)) {
    _userPicked = true;
    _select(found->country, found->city);
  }
}

void ChangeLocationPageState::_selectRecommended() {
  for (const auto& country : _countries) {
    if (!country.recommended) continue;
    if (auto city = country.defaultCity()) {
      _select(country, *city);
      return;
    }
  }
}

Task<void> ChangeLocationPageState::loadPackages() {
  const Alive alive = this->alive();
  auto token = std::make_shared<int>(0);
  _loadToken = token;
  auto current = [this, alive, token] {
    return alive && _consumerCurrent() && _loadToken == token;
  };
  if (!current()) co_return;
  const auto& a = widget().args;

  if (_isNopayMode()) {
    auto source = a.nopaySource;
    setState([&] {
      _countries = source->countries();
      if (auto id = source->currentId())
        if (auto found = _locate(*id)) _select(found->country, found->city);
      _loading = false;
    });
    co_return;
  }

  if (_isNewOrderMode()) {
    PackageListPeekArgs peek;
    peek.accountScope = *_consumerAccount;
    auto cached = PackageListApi::peekCachedFullPackageList(peek);
    if (cached && !cached->empty() && _countries.empty() && !a.pendingOrder) {
      setState([&] {
        _error.reset();
        _takeCatalogue(*cached);
        if (!_city) _preselectShared();
        if (!_city) _selectRecommended();
        _applyMeasuredSelection();
        _loading = false;
      });
    } else {
      setState([this] {
        _loading = true;
        _error.reset();
      });
    }
  } else {
    setState([this] {
      _loading = true;
      _error.reset();
    });
  }

  OwnerTest loadCurrent = [current] { return std::optional<bool>(current()); };
  DataOrFailure<std::vector<VpnCountry>> result =
      DataOrFailure<std::vector<VpnCountry>>::expected(UserText::of(""));
  if (_isNewOrderMode()) {
    PackageListArgs args;
    args.accountScope = *_consumerAccount;
    args.isCurrent = loadCurrent;
    auto fetching = PackageListApi::getFullPackageList(args);
    result = co_await fetching;
  } else {
    auto fetching =
        ChangeLocationApi::getAvailableLocations(a.service->id, *_consumerAccount, loadCurrent);
    result = co_await fetching;
  }
  if (!current()) co_return;

  if (result.isSuccess()) {
    _takeCatalogue(*result.value());
    const auto& args = widget().args;
    if (args.pendingOrder && !_pendingCityIds && _isNewOrderMode()) {
      auto restoring = _restorePendingOrder(*args.pendingOrder, current);
      co_await restoring;
      if (!current()) co_return;
    }
    if (_isNewOrderMode() && args.packageId && !_packagePicked) {
      if (auto found = _findCity("", std::nullopt, args.packageId))
        _select(found->country, found->city);
    }
    if (!_city) _preselectShared();
    if (_isNewOrderMode() && !_city) {
      auto selecting = _selectPlannedLocation(current);
      co_await selecting;
      if (!current()) co_return;
    }
    if (_isNewOrderMode() && !_city) _selectRecommended();
    _applyMeasuredSelection();
  } else {
    _error = result.message()->display();
    kChangeLocationLoadLog.info("catalogue not loaded: {}", *_error);
  }
  setState([this] { _loading = false; });
  _scheduleFollowUps();
}

void ChangeLocationPageState::_scheduleFollowUps() {
  const Alive alive = this->alive();
  const auto token = _loadToken;
  addPostFrameCallback([this, alive, token] {
    if (!alive || !_consumerCurrent() || _loadToken != token) return;
    const auto& a = widget().args;
    if (a.findBestAtOnce && !_bestStarted && _canFindBest()) {
      _bestStarted = true;
      spawn(_openBestLocation(), "best location");
    }
    // Only the named package is ordered by itself: a link to a package the catalogue lacks leaves
    // the page open on whatever else got selected.
    const bool namedPackage =
        _city && a.packageId &&
        std::any_of(_city->packages.begin(), _city->packages.end(),
                    [&](const VpnPackage& p) { return p.id == *a.packageId; });
    if (a.packageId && !_packagePicked && namedPackage) {
      _packagePicked = true;
      spawn(_onSelectForNewOrder(), "new order");
      return;
    }
    if ((a.freeTab || a.proceedAtOnce) && !_autoProceeded && _isNewOrderMode() && _city) {
      _autoProceeded = true;
      if (a.freeTab) {
        _openFree();
      } else {
        spawn(_onSelectForNewOrder(), "new order");
      }
      return;
    }
    if (_pendingCityIds && !_pendingResumed) {
      _pendingResumed = true;
      const auto& order = a.pendingOrder;
      const int quantity = (order && order->subscription && order->quantity >= 2)
                               ? static_cast<int>(order->quantity)
                               : 1;
      spawn(_onSelectForNewOrder(quantity), "resumed order");
    }
  });
}

}  // namespace quelvo
