#include "features/gift/gift_redeem_page.h"

#include "features/gift/gift_api.h"
#include "features/gift/gift_ask.h"
#include "features/gift/gift_card_view.h"
#include "features/gift/gift_error_text.h"
#include "features/gift/gift_links.h"
#include "features/gift/gift_ui.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "pages/change_location/location_picker.h"
#include "pages/open_sign_in.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/purchased_service_intent.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/plan_duration_label.h"
#include "utils/whole_decimal.h"
#include "widgets/app_icons.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/route.h"
#include "widgets/scroll.h"

namespace quelvo {

std::function<Task<void>()> GiftRedeemPage::refreshVpnList;
Duration GiftRedeemPage::pendingRetryEvery = std::chrono::seconds(5);

namespace {

constexpr int kGiftRedeemTries = 12;

Task<void> giftRedeemDefaultRefresh() { return ActiveServicesCacheService::requestRefresh(); }

// A country or city id as the backend wants it: a number when it is one.
AppActionEvents::Props giftRedeemIdValue(const std::string& id) {
  if (const std::optional<int64_t> n = wholeDecimal<int64_t>(id)) return *n;
  return id;
}

const char* giftRedeemStatusKey(const std::string& state) {
  if (state == "available") return nullptr;
  if (state == "activated") return "gift_err_gift_already_activated";
  if (state == "expired") return "gift_err_gift_expired";
  if (state == "refunded") return "gift_err_gift_refunded";
  if (state == "unpaid") return "gift_err_gift_unpaid";
  return "gift_err_cannot_activate";
}

TextStyle giftRedeemBodyStyle() {
  return {.size = 14.0, .color = gift_palette::muted, .height = 1.4};
}

enum class GiftRedeemStep { loading, card, location, activating, done };

class GiftRedeemPageState : public State<GiftRedeemPage> {
 public:
  void initState() override { spawn(_load(), "gift card"); }

  Widget build(BuildContext&) override {
    return PopScope({.canPop = [this] { return _step != GiftRedeemStep::location; },
                     .onPopInvoked = [this](bool didPop) { _onPop(didPop); },
                     .child = PrimaryBackground(
                         Builder([this](BuildContext& c) -> Widget {
                           Widget bar = _step == GiftRedeemStep::location
                                            ? giftAppBar(c, tr("gift_redeem_location_title"),
                                                         {.onBack = [this] { _backToCard(); }})
                                            : giftAppBar(c, tr("gift_redeem_title"),
                                                         {.icon = Icons::close, .onBack = [this] {
                                                            spawn(_close(), "gift");
                                                          }});
                           return Column({bar, Expanded(_body(c))},
                                         {.crossAxisAlignment = CrossAxisAlignment::stretch});
                         }),
                         BgType::simple, Key("gift-redeem-page"))});
  }

 private:
  const std::string& _code() {
    if (!_normalised) {
      _normalised = GiftCode::normalize(widget().code).value_or(widget().code);
    }
    return *_normalised;
  }
  static bool _signedIn() { return MyAPI::auth(); }

  Widget _body(BuildContext& c) {
    switch (_step) {
      case GiftRedeemStep::loading:
        return Center(PrimaryLoading(28, Key("gift-redeem-loading")));
      case GiftRedeemStep::card:
        return _cardStep(c);
      case GiftRedeemStep::location:
        return _locationStep(c);
      case GiftRedeemStep::activating:
        return Center(Column({PrimaryLoading(28, Key("gift-redeem-activating")),
                              Text(tr("gift_activating"), {.style = giftRedeemBodyStyle()})},
                             {.mainAxisSize = MainAxisSize::min, .spacing = 16}));
      case GiftRedeemStep::done:
        return _doneStep(c);
    }
    return Widget();
  }

  // Opening ------------------------------------------------------------------------------------

  void _retry() {
    setState([this] {
      _step = GiftRedeemStep::loading;
      _loadError.reset();
    });
    spawn(_load(), "gift card");
  }

  // The step is loading when this starts: at the start and after _retry.
  Task<void> _load() {
    const Alive alive = this->alive();
    auto asking = GiftApi::card(_code());
    const auto answer = co_await asking;
    if (!alive || !mounted()) co_return;
    setState([&] {
      _step = GiftRedeemStep::card;
      if (answer.isSuccess() && answer.value()) {
        _card = *answer.value();
      } else {
        _loadError = giftErrorTextOf(answer);
      }
    });
    if (!_viewedReported) {
      _viewedReported = true;
      std::string state = "error";
      if (_card && answer.isSuccess()) {
        state = _card->state;
      } else if (answer.code()) {
        state = *answer.code();
      }
      AppActionEvents::send("gift_card_viewed", {{"state", state}}, /*anywhere=*/true);
    }
    if (_card && answer.isSuccess() && _card->available()) {
      auto preloading = _preloadPreview();
      co_await preloading;
    }
  }

  Task<void> _preloadPreview() {
    if (!_signedIn() || !_card) co_return;
    const Alive alive = this->alive();
    auto asking = GiftApi::redeemPreview(_code());
    const auto answer = co_await asking;
    if (!alive || !mounted() || !answer.isSuccess() || !answer.value()) co_return;
    setState([&] { _card = *answer.value(); });
  }

  // The card step -------------------------------------------------------------------------------

  Widget _cardStep(BuildContext& context) {
    if (!_card) {
      return Center(
          Padding(EdgeInsets::all(24),
                  Column({Icon(app_icons::gift, {.size = 48.0, .color = gift_palette::muted}),
                          Text(_loadError.value_or(tr("gift_err_gift_not_found")),
                               {.key = Key("gift-redeem-load-error"),
                                .style = giftRedeemBodyStyle(),
                                .align = TextAlign::center}),
                          GiftPrimaryButton({.key = Key("gift-redeem-retry"),
                                             .label = tr("retry"),
                                             .onPressed = [this] { _retry(); }})},
                         {.mainAxisSize = MainAxisSize::min, .spacing = 16})));
    }
    const GiftCard& card = *_card;
    Widget view = MakeGiftCardView(giftCardFace(card, Key("gift-redeem-card")));
    const std::string sender = trimText(card.senderName);
    Widgets column{
        Text(sender.empty() ? tr("gift_redeem_headline")
                            : tr("gift_redeem_headline_from", {{"name", sender}}),
             {.key = Key("gift-redeem-headline"),
              .style = {.size = 22.0, .weight = FontWeight::bold, .color = Colors::white}}),
        Text(tr("gift_redeem_sub",
                {{"term", planDurationLabel(context, static_cast<int>(card.termMonths))}}),
             {.style = giftRedeemBodyStyle()})};
    if (const char* status = giftRedeemStatusKey(card.state)) {
      column.push_back(GiftNote(
          {.key = Key("gift-redeem-status"), .text = tr(status), .color = gift_palette::amber}));
    } else {
      for (const char* point :
           {"gift_redeem_point_1", "gift_redeem_point_2", "gift_redeem_point_3"}) {
        column.push_back(
            Row({Icon(Icons::check, {.size = 18.0, .color = gift_palette::green}),
                 Expanded(Text(tr(point), {.style = {.size = 14.0, .color = Colors::white}}))},
                {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 8}));
      }
      if (card.expiresAt) {
        column.push_back(Text(tr("gift_redeem_valid_until",
                                 {{"date", formatDateTimeSkeleton(*card.expiresAt, "yMMMd",
                                                                  Translations::language())}}),
                              {.key = Key("gift-redeem-valid-until"),
                               .style = {.size = 13.0, .color = gift_palette::muted}}));
      }
    }
    if (_error) column.push_back(_errorNote());
    if (card.available()) {
      column.push_back(GiftPrimaryButton({.key = Key("gift-redeem-claim"),
                                          .label = tr("gift_claim_button"),
                                          .onPressed = [this] { spawn(_claim(), "gift claim"); },
                                          .icon = app_icons::gift}));
      if (!_signedIn()) {
        column.push_back(Text(tr("gift_claim_sign_in_hint"),
                              {.key = Key("gift-redeem-sign-in-hint"),
                               .style = {.size = 13.0, .color = gift_palette::muted},
                               .align = TextAlign::center}));
      }
    }
    column.push_back(GiftGhostButton({.key = Key("gift-redeem-later"),
                                      .label = tr("gift_later"),
                                      .onPressed = [this] { spawn(_close(), "gift"); }}));
    Widget texts = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 12});
    return LayoutBuilder([view, texts](BuildContext&, const Constraints& constraints) -> Widget {
      const bool wide = constraints.maxWidth >= 900;
      Widget inside =
          wide ? ConstrainedBox(
                     {.maxWidth = 1000.0,
                      .child =
                          Row({ConstrainedBox({.maxWidth = 380.0, .child = view}), Expanded(texts)},
                              {.crossAxisAlignment = CrossAxisAlignment::center, .spacing = 36})})
               : ConstrainedBox(
                     {.maxWidth = 520.0,
                      .child = Column(
                          {Center(ConstrainedBox({.maxWidth = 330.0, .child = view})), texts},
                          {.crossAxisAlignment = CrossAxisAlignment::stretch,
                           .mainAxisSize = MainAxisSize::min,
                           .spacing = 20})});
      return ScrollView({.key = Key("gift-redeem-card-step"),
                         .padding = EdgeInsets::symmetric(16, 20),
                         .child = Align({.alignment = Alignment::topCenter(), .child = inside})});
    });
  }

  Widget _errorNote() {
    return GiftNote({.key = Key("gift-redeem-error"),
                     .text = *_error,
                     .icon = app_icons::errorOutline,
                     .color = gift_palette::error,
                     .error = true});
  }

  // Claim -----------------------------------------------------------------------------------------

  Task<void> _claim() {
    const Alive alive = this->alive();
    const bool known = _card && _card->canActivate.has_value();
    if (known) {
      AppActionEvents::send("gift_claim_clicked", {{"own_gift", _card->ownGift}}, true);
    }
    setState([this] { _error.reset(); });
    auto unknownClick = [known] {
      if (!known)
        AppActionEvents::send("gift_claim_clicked", AppActionEvents::Props::object(), true);
    };
    if (!_signedIn()) {
      auto saving = GiftLinks::instance().setPending(_code(), /*notify=*/false);
      co_await saving;
      if (!alive || !mounted()) {
        unknownClick();
        co_return;
      }
      setState([this] { _signingIn = true; });
      Task<bool> signing = openSignIn(context());
      const bool signedIn = co_await signing;
      if (alive && mounted()) setState([this] { _signingIn = false; });
      if (!signedIn || !_signedIn() || !alive || !mounted()) {
        unknownClick();
        co_return;
      }
    }
    auto asking = GiftApi::redeemPreview(_code());
    const auto answer = co_await asking;
    if (!alive || !mounted()) co_return;
    if (!answer.isSuccess() || !answer.value()) {
      unknownClick();
      setState([&] { _error = giftErrorTextOf(answer); });
      co_return;
    }
    const GiftCard preview = *answer.value();
    if (!known) AppActionEvents::send("gift_claim_clicked", {{"own_gift", preview.ownGift}}, true);
    if (preview.canActivate == false) {
      setState([&] {
        _card = preview;
        _error = giftErrorText(preview.reason, tr("gift_err_cannot_activate"));
      });
      co_return;
    }
    if (preview.ownGift) {
      auto asked = _confirmOwn();
      const bool yes = co_await asked;
      if (!yes || !alive || !mounted()) co_return;
    }
    setState([&] {
      _card = preview;
      _step = GiftRedeemStep::location;
    });
    auto loading = _loadCountries();
    co_await loading;
  }

  Task<bool> _confirmOwn() {
    auto showing = giftAsk(context(), {.name = "gift-own-dialog",
                                       .title = "gift_own_confirm_title",
                                       .body = "gift_own_confirm_body",
                                       .keepKey = "gift-own-cancel",
                                       .keep = "cancel",
                                       .confirmKey = "gift-own-ok",
                                       .confirm = "gift_own_confirm_ok"});
    const std::optional<bool> yes = co_await showing;
    co_return yes == true;
  }

  // The location step ----------------------------------------------------------------------------

  Task<void> _loadCountries() {
    const Alive alive = this->alive();
    setState([this] {
      _countriesLoading = true;
      _error.reset();
    });
    auto asking = PackageListApi::getFullPackageList();
    const auto answer = co_await asking;
    if (!alive || !mounted()) co_return;
    setState([&] {
      _countriesLoading = false;
      if (!answer.isSuccess()) {
        _error = answer.message() ? answer.message()->display() : tr("gift_err_generic");
        return;
      }
      _countries = answer.value().value_or(std::vector<VpnCountry>{});
      if (_country) return;
      for (const auto& country : _countries) {
        if (!country.recommended) continue;
        if (auto city = country.defaultCity()) {
          _country = country;
          _city = std::move(city);
          break;
        }
      }
    });
  }

  Widget _locationStep(BuildContext& context) {
    const std::string term =
        _card ? planDurationLabel(context, static_cast<int>(_card->termMonths)) : std::string();
    Widgets column{Text(tr("gift_redeem_location_hint", {{"term", term}}),
                        {.key = Key("gift-redeem-location-hint"), .style = giftRedeemBodyStyle()})};
    if (_countriesLoading) {
      column.push_back(Expanded(Center(PrimaryLoading(28, Key("gift-redeem-countries-loading")))));
    } else if (_countries.empty()) {
      column.push_back(Expanded(Center(Column(
          {Text(_error.value_or(tr("gift_err_gift_location_unavailable")),
                {.key = Key("gift-redeem-countries-error"),
                 .style = giftRedeemBodyStyle(),
                 .align = TextAlign::center}),
           GiftGhostButton({.key = Key("gift-redeem-countries-retry"),
                            .label = tr("retry"),
                            .onPressed = [this] { spawn(_loadCountries(), "gift countries"); }})},
          {.mainAxisSize = MainAxisSize::min, .spacing = 12}))));
    } else {
      LocationPickerArgs args;
      args.countries = _countries;
      if (_country) args.selectedCountryId = _country->id;
      if (_city) args.selectedCityId = _city->cityId;
      args.onSelected = [this](const VpnCountry& country, const VpnCity& city) {
        _pick(country, city);
      };
      column.push_back(Expanded(make<LocationPicker>(std::move(args))));
      if (_error) column.push_back(_errorNote());
    }
    std::function<void()> activate;
    if (_country) activate = [this] { spawn(_activate(), "gift activate"); };
    column.push_back(Center(
        ConstrainedBox({.maxWidth = 520.0,
                        .child = GiftPrimaryButton(
                            {.key = Key("gift-redeem-activate"),
                             .label = _country ? tr("gift_activate_in", {{"place", _placeName()}})
                                               : tr("gift_activate_pick"),
                             .onPressed = activate,
                             .icon = app_icons::bolt})})));
    return Padding(EdgeInsets::symmetric(16, 16),
                   Column(std::move(column),
                          {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 12}));
  }

  void _pick(const VpnCountry& country, const VpnCity& city) {
    setState([&] {
      _country = country;
      _city = city;
      _error.reset();
    });
    AppActionEvents::send("gift_country_selected", {{"group_id", giftRedeemIdValue(country.id)}});
  }

  std::string _placeName() const {
    const std::string lang = Translations::language();
    const std::string country = _country ? _country->displayName(lang) : std::string();
    const std::string city = _city ? _city->displayName(lang) : std::string();
    if (city.empty()) return country;
    if (_country && _country->cities().size() > 1) return country + ", " + city;
    return country;
  }

  // Activation ------------------------------------------------------------------------------------

  Task<void> _activate() {
    if (!_country) co_return;
    const Alive alive = this->alive();
    AppActionEvents::send("gift_redeem_submitted");
    setState([this] {
      _step = GiftRedeemStep::activating;
      _error.reset();
    });
    const std::string groupId = _country->id;
    for (int attempt = 0; attempt < kGiftRedeemTries; ++attempt) {
      const std::string cityId = _city ? _city->cityId : std::string();
      auto asking = GiftApi::redeem(cityId, _code(), groupId);
      const auto answer = co_await asking;
      if (!alive || !mounted()) co_return;
      if (answer.isSuccess()) {
        _redeemed = answer.value().value_or(GiftRedeemed{});
        // Home selects the gift's VPN as it selects one just bought, once it is listed.
        if (!_redeemed->serviceId.empty())
          spawn(PurchasedServiceIntent::instance().remember(
                    _redeemed->serviceId, MyAPI::_accessTokenOwner(MyAPI::_accessToken())),
                "gift service intent");
        auto clearing = GiftLinks::instance().clearPending();
        co_await clearing;
        _startRefresh();
        if (!alive || !mounted()) co_return;
        setState([this] { _step = GiftRedeemStep::done; });
        co_return;
      }
      if (answer.code() == "gift_activation_pending") {
        auto pausing = sleep(GiftRedeemPage::pendingRetryEvery);
        co_await pausing;
        if (!alive || !mounted()) co_return;
        continue;
      }
      setState([&] {
        _step = answer.code() == "gift_location_unavailable" ? GiftRedeemStep::location
                                                             : GiftRedeemStep::card;
        _error = giftErrorTextOf(answer);
      });
      co_return;
    }
    setState([this] {
      _step = GiftRedeemStep::location;
      _error = tr("gift_err_gift_activation_pending");
    });
  }

  static void _startRefresh() {
    auto refresh = GiftRedeemPage::refreshVpnList
                       ? GiftRedeemPage::refreshVpnList
                       : std::function<Task<void>()>(giftRedeemDefaultRefresh);
    spawn(refresh(), "vpn list refresh");
  }

  // The done step -------------------------------------------------------------------------------

  Widget _doneStep(BuildContext& context) {
    int64_t months = 1;
    if (_redeemed && _redeemed->termMonths > 0) {
      months = _redeemed->termMonths;
    } else if (_card && _card->termMonths > 0) {
      months = _card->termMonths;
    }
    Widgets column{
        Container({.width = 72.0,
                   .height = 72.0,
                   .decoration = BoxDecoration{.color = gift_palette::green, .circle = true},
                   .child = Center(Icon(Icons::check, {.size = 40.0, .color = Colors::white}))}),
        Text(tr("gift_redeem_done_title"),
             {.key = Key("gift-redeem-done-title"),
              .style = {.size = 22.0, .weight = FontWeight::bold, .color = Colors::white},
              .align = TextAlign::center}),
        Text(tr("gift_redeem_done_body",
                {{"place", _placeName()},
                 {"term", planDurationLabel(context, static_cast<int>(months))}}),
             {.key = Key("gift-redeem-done-body"),
              .style = giftRedeemBodyStyle(),
              .align = TextAlign::center})};
    if (_redeemed && _redeemed->paidUntil) {
      column.push_back(Text(tr("gift_redeem_done_until",
                               {{"date", formatDateTimeSkeleton(*_redeemed->paidUntil, "yMMMd",
                                                                Translations::language())}}),
                            {.key = Key("gift-redeem-done-until"),
                             .style = {.size = 14.0, .color = Colors::white},
                             .align = TextAlign::center}));
    }
    NavigatorState* nav = navigatorOf(context);
    column.push_back(GiftPrimaryButton(
        {.key = Key("gift-redeem-to-vpns"), .label = tr("gift_redeem_to_vpns"), .onPressed = [nav] {
           if (nav) nav->popUntilFirst();
         }}));
    return ScrollView(
        {.padding = EdgeInsets::symmetric(16, 32),
         .child = Center(ConstrainedBox(
             {.maxWidth = 520.0,
              .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::center,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 16})}))});
  }

  // Leaving ---------------------------------------------------------------------------------------

  void _backToCard() {
    setState([this] { _step = GiftRedeemStep::card; });
  }

  Task<void> _close() {
    const Alive alive = this->alive();
    if (_step != GiftRedeemStep::done) {
      _cleared = true;
      auto clearing = GiftLinks::instance().clearPending();
      co_await clearing;
    }
    if (!alive || !mounted()) co_return;
    NavigatorState* nav = navigatorOf(context());
    if (nav && nav->canPop()) nav->pop();
  }

  void _onPop(bool didPop) {
    if (!didPop) {
      if (_step == GiftRedeemStep::location) _backToCard();
      return;
    }
    if (_step == GiftRedeemStep::done || _signingIn || _cleared) return;
    _cleared = true;
    spawn(GiftLinks::instance().clearPending(), "gift pending clear");
  }

  GiftRedeemStep _step = GiftRedeemStep::loading;
  std::optional<std::string> _normalised;
  std::optional<GiftCard> _card;
  std::optional<std::string> _error;
  std::optional<std::string> _loadError;
  std::vector<VpnCountry> _countries;
  bool _countriesLoading = false;
  std::optional<VpnCountry> _country;
  std::optional<VpnCity> _city;
  std::optional<GiftRedeemed> _redeemed;
  bool _viewedReported = false;
  bool _signingIn = false;
  bool _cleared = false;  // the pending code was cleared on the way out
};

}  // namespace

void GiftRedeemPage::resetForTest() {
  refreshVpnList = nullptr;
  pendingRetryEvery = std::chrono::seconds(5);
}

std::unique_ptr<StateBase> GiftRedeemPage::createState() const {
  return std::make_unique<GiftRedeemPageState>();
}

Widget MakeGiftRedeemPage(std::string code) {
  return std::make_shared<GiftRedeemPage>(std::move(code));
}

}  // namespace quelvo
