#include "pages/settings/tv_consoles_page.h"

#include <optional>
#include <string>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "localization/translations.h"
#include "pages/bar_page_scroll.h"
#include "services/lan_proxy_hotspot_service/lan_proxy_hotspot_service.h"
#include "services/lan_proxy_hotspot_service/lan_proxy_vetting.h"
#include "services/lan_proxy_hotspot_service/smart_dns_resolvers.h"
#include "services/my_api/smartdns_api.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/back_title_bar.h"
#include "widgets/builders.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/settings/settings_column_card.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/snack_bar.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

class TvConsolesPageState;

class TvConsolesPage : public StatefulOf<TvConsolesPage, TvConsolesPageState> {
 public:
  std::string typeName() const override { return "TvConsolesPage"; }
};

constexpr double kMaxContentWidth = 680;
constexpr double kBindingOpacity = 0.5;
constexpr auto kCopiedMessage = std::chrono::seconds(2);

class TvConsolesPageState : public State<TvConsolesPage> {
 public:
  void initState() override { spawn(_loadState(), "tv consoles load"); }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    Widget bar = BackTitleBar(*at, tr("tv_consoles_nav_title"), Key("tv-consoles-back"));
    Widget column = Column(
        {_smartDnsCard(), SizedBox(0, 16), _lanProxyCard()},
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
    Widget body = BarPageScroll(context, Key("tv-consoles-scroll"),
                                Container({.maxWidth = kMaxContentWidth, .child = column}));
    return PrimaryBackground(SnackBarHost(BarOverBody(body, bar)), BgType::simple,
                             Key("tv-consoles-page"));
  }

 private:
  static Widget card(Key key, IconData icon, const std::string& title, Widgets rows) {
    Widgets column{Row(
        {Icon(icon, {.size = 26, .color = kSettingsGreen}), SizedBox(10, 0),
         Expanded(BodyTitleText({.text = title, .fontSize = 18, .textAlign = TextAlign::start}))})};
    for (auto& r : rows) {
      column.push_back(SizedBox(0, 12));
      column.push_back(std::move(r));
    }
    return SettingsColumnCard({.key = key, .children = std::move(column)});
  }

  // A read-only row: its label, the value to select, and a copy button.
  // One group per row, so that its "Copy" says what it copies.
  Widget addressRow(const char* key, const std::string& label, const std::string& value) {
    return Semantics(
        {.role = SemanticsRole::group,
         .label = label,
         .child = Row(
             {SizedBox(
                  {.width = 96,
                   .child = Text(label, {.style = {.size = 14.0, .color = app_colors::muted}})}),
              Expanded(Text(value, {.key = Key(key),
                                    .style = {.family = std::string("monospace"),
                                              .size = 15.0,
                                              .color = Colors::white},
                                    .selectable = true})),
              Builder([this, key, value](BuildContext& inside) {
                BuildContext* at = &inside;
                return PrimaryIconButton({.key = Key(std::string(key) + "-copy"),
                                          .icon = Icons::contentCopy,
                                          .onPressed = [this, at, value] { _copyText(*at, value); },
                                          .tooltip = tr("copy")});
              })})});
  }

  Widget _smartDnsCard() {
    Widgets rows{BodySimpleText({.text = tr("smartdns_section_description"),
                                 .color = app_colors::muted,
                                 .textAlign = TextAlign::start}),
                 addressRow("smartdns-primary-ip", "DNS 1", _resolvers.primary),
                 addressRow("smartdns-secondary-ip", "DNS 2", _resolvers.secondary)};
    if (_boundIp && !_boundIp->empty()) {
      rows.push_back(Text(
          tr("smartdns_bound_ip_label") + ": " + *_boundIp,
          {.key = Key("smartdns-bound-ip"), .style = {.size = 14.0, .color = kSettingsGreen}}));
    }
    if (_statusMessage) {
      rows.push_back(Text(
          *_statusMessage,
          {.key = Key("smartdns-status-message"),
           .style = {.size = 14.0, .color = _statusOk ? kSettingsGreen : app_colors::errorRed}}));
    }
    rows.push_back(LayoutBuilder([this](BuildContext&, const Constraints& c) {
      std::function<void()> press;
      if (!_binding) press = [this] { spawn(_bindSmartDnsIp(false), "smart dns bind"); };
      Widget button = PrimaryTextButton({.key = Key("smartdns-bind-button"),
                                         .text = tr("smartdns_bind_button"),
                                         .onPressed = press,
                                         .width = std::isfinite(c.maxWidth) ? c.maxWidth : 320});
      // The shared button has no disabled look: a running bind dims it and takes no taps.
      return _binding ? Opacity(kBindingOpacity, IgnorePointer(button)) : button;
    }));
    rows.push_back(SettingsSwitchTile({.key = Key("smartdns-auto-wifi-tile"),
                                       .switchKey = Key("smartdns-auto-wifi-toggle"),
                                       .icon = Icons::wifi,
                                       .title = tr("smartdns_auto_wifi_title"),
                                       .subtitle = tr("smartdns_auto_wifi_subtitle"),
                                       .value = _autoWifiBind,
                                       .onChanged = [this](bool v) { _toggleAutoWifiBind(v); }}));
    return card(Key("smartdns-card"), app_icons::tv, tr("smartdns_section_title"), std::move(rows));
  }

  Widget _lanProxyCard() {
    Widgets rows{BodySimpleText({.text = tr("lan_proxy_section_description"),
                                 .color = app_colors::muted,
                                 .textAlign = TextAlign::start}),
                 SettingsSwitchTile({.key = Key("lan-proxy-tile"),
                                     .switchKey = Key("lan-proxy-toggle"),
                                     .icon = Icons::wifi,
                                     .title = tr("lan_proxy_toggle_title"),
                                     .subtitle = tr("lan_proxy_toggle_subtitle"),
                                     .value = _lanProxyOn,
                                     .onChanged = [this](bool v) {
                                       spawn(_toggleLanProxy(v), "lan proxy switch");
                                     }})};
    rows.push_back(addressRow("lan-proxy-address", "HTTP / SOCKS5", _proxyAddress));
    rows.push_back(BodySimpleText({.text = tr("lan_proxy_instructions"),
                                   .color = app_colors::muted,
                                   .fontSize = 12,
                                   .textAlign = TextAlign::start}));
    return card(Key("lan-proxy-card"), app_icons::gameController, tr("lan_proxy_section_title"),
                std::move(rows));
  }

  Task<void> _loadState() {
    const Alive alive = this->alive();
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    if (!alive) co_return;
    const bool autoBind = prefs->getBool(kSmartDnsAutoWifiPreference).value_or(false);
    const std::optional<std::string> bound = prefs->getString(kSmartDnsBoundIpPreference);
    (void)LanProxyHotspotService::detectLanIp();
    setState([&] {
      _autoWifiBind = autoBind;
      _boundIp = bound;
      _lanProxyOn = LanProxyHotspotService::running();
      _proxyAddress = LanProxyHotspotService::proxyAddress();
    });
    if (autoBind && (!bound || bound->empty())) spawn(_bindSmartDnsIp(true), "smart dns bind");
  }

  // `at` lies inside the page's snack bar host.
  void _copyText(BuildContext& at, const std::string& text) {
    if (auto clipboard = platformService<Clipboard>()) clipboard->writeText(text);
    if (auto* bars = snackBarsOf(at)) {
      bars->show({.message = tr("copied_to_clipboard"), .duration = kCopiedMessage});
    }
  }

  Task<void> _toggleLanProxy(bool on) {
    const Alive alive = this->alive();
    bool result = false;
    if (on) {
      Task<bool> starting = LanProxyHotspotService::start();
      result = co_await starting;
    } else {
      Task<void> stopping = LanProxyHotspotService::stop();
      co_await stopping;
    }
    if (!alive) co_return;
    setState([&] {
      _lanProxyOn = result;
      _proxyAddress = LanProxyHotspotService::proxyAddress();
    });
    AppActionEvents::setting("lan_proxy_hotspot", result);
  }

  void _toggleAutoWifiBind(bool value) {
    setState([&] { _autoWifiBind = value; });
    spawn(storeAutoBind(value), "smart dns auto bind");
    AppActionEvents::setting("smartdns_auto_wifi", value);
    if (value) spawn(_bindSmartDnsIp(true), "smart dns bind");
  }

  static Task<void> storeAutoBind(bool value) {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    Task<bool> writing = prefs->setBool(kSmartDnsAutoWifiPreference, value);
    co_await writing;
  }

  Task<void> _bindSmartDnsIp(bool silent) {
    if (_binding) co_return;
    const Alive alive = this->alive();
    setState([&] {
      _binding = true;
      if (!silent) _statusMessage.reset();
    });
    Task<DataOrFailure<nlohmann::json>> binding = SmartDnsApi::bindSmartDns();
    const DataOrFailure<nlohmann::json> result = co_await binding;
    if (!alive) co_return;
    if (!result.isSuccess()) {
      setState([&] {
        _binding = false;
        _statusOk = false;
        _statusMessage = result.message() ? result.message()->display() : tr("unexpected_error");
      });
      co_return;
    }
    std::string address;
    const nlohmann::json& data = *result.value();
    for (const char* key : {"ip", "bound_ip"}) {
      const auto it = data.find(key);
      if (it == data.end() || it->is_null()) continue;
      address = it->is_string() ? it->get<std::string>() : it->dump();
      break;
    }
    if (!address.empty()) {
      Task<Prefs*> opening = Prefs::instance();
      Prefs* prefs = co_await opening;
      Task<bool> writing = prefs->setString(kSmartDnsBoundIpPreference, address);
      co_await writing;
      if (!alive) co_return;
    }
    setState([&] {
      _binding = false;
      if (!address.empty()) _boundIp = address;
      _statusOk = true;
      _statusMessage = tr("smartdns_bind_success");
    });
  }

  const SmartDnsResolvers _resolvers = SmartDnsResolvers::fromEnvironment();
  bool _binding = false;
  bool _autoWifiBind = false;
  std::optional<std::string> _boundIp;
  std::optional<std::string> _statusMessage;
  bool _statusOk = true;
  bool _lanProxyOn = false;
  std::string _proxyAddress = std::string(kLanProxyFallbackAddress) + ":8080";
};

}  // namespace

Widget MakeTvConsolesPage() { return make<TvConsolesPage>(); }

}  // namespace quelvo
