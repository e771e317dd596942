#include "pages/settings/ip_family_section.h"

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "pages/settings/server_setting_lines.h"
#include "services/my_api/ip_family_api.h"
#include "services/my_api/service_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/control_row.h"
#include "widgets/controls.h"
#include "widgets/lifecycle.h"
#include "widgets/settings/settings_column_card.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

enum class IpFamilySectionApplyPhase { applying, applied };

struct Confirmation {
  bool matched = false;
  std::optional<IpFamilyPreference> latest;
  bool finishedWithoutApplying = false;
};

std::string_view refusalKey(std::string_view code) {
  if (code == "at_least_one_family_required") return TrKey("ip_family_error_at_least_one_required");
  if (code == "ipv4_disable_unsupported") return TrKey("ip_family_error_ipv4_disable_unsupported");
  if (code == "ipv6_not_available") return TrKey("ip_family_error_ipv6_not_available");
  return TrKey("unexpected_error");
}

// The local check of a wanted set against what the backend allows.
std::optional<std::string_view> localRefusal(const IpFamilyPreference& p, bool v4, bool v6) {
  if (!v4 && !v6) return "at_least_one_family_required";
  if (!v4) {
    if (!p.ipv4DisableAvailable) return "ipv4_disable_unsupported";
    if (!p.ipv6Available) return "ipv6_not_available";
    return std::nullopt;
  }
  if (v6 && !p.ipv6Available) return "ipv6_not_available";
  return std::nullopt;
}

class IpFamilySectionState : public State<IpFamilySection> {
 public:
  void initState() override {
    const IpFamilySectionArgs& a = widget().args;
    serviceId_ = a.serviceId;
    auto& cache = IpFamilySection::_lastKnown();
    if (auto it = cache.find(serviceId_); it != cache.end()) preference_ = it->second;
    loading_ = !preference_;
    lifecycle_ = appLifecycle().addListener([this](LifecycleState s) { _lifecycleChanged(s); });
    spawn(_load(false), "ip family load");
  }

  void dispose() override {
    lifecycle_.reset();
    retryTimer_.cancel();
  }

  Widget build(BuildContext&) override {
    const IpFamilySectionArgs& a = widget().args;
    if (a.shared && !loading_ && loadFailed_ && !preference_)
      return SizedBox({.key = Key("ip-family-section-hidden"), .width = 0, .height = 0});
    Widgets column;
    column.push_back(Row(
        {Icon(app_icons::network, {.size = 20, .color = kSettingsAccentColor}), SizedBox(10, 0),
         Expanded(Text(
             tr("ip_family_title"),
             {.style = {.size = 16, .weight = FontWeight::semiBold, .color = Colors::white}}))}));
    column.push_back(SizedBox(0, 6));
    column.push_back(Text(tr("ip_family_description"),
                          {.style = {.size = 13, .color = app_colors::muted, .height = 1.3}}));
    column.push_back(SizedBox(0, 10));
    if (loading_) {
      column.push_back(
          Center(Spinner({.key = Key("ip-family-loading"), .thickness = 3, .size = 24})));
    } else {
      _rows(column);
    }
    if (applyPhase_) {
      column.push_back(SizedBox(0, 8));
      column.push_back(serverSettingApplyStatus(applyPhase_ == IpFamilySectionApplyPhase::applying,
                                                _applyStatusText(), "ip-family-applying",
                                                "ip-family-applied", "ip-family-apply-status"));
    }
    if (toggleMessage_) {
      column.push_back(SizedBox(0, 8));
      column.push_back(serverSettingErrorText(*toggleMessage_, "ip-family-toggle-error"));
    }
    return SettingsColumnCard({.key = Key("ip-family-section"), .children = std::move(column)});
  }

 private:
  IpFamilyPreference _shown() const {
    if (preference_) return *preference_;
    IpFamilyPreference fallback;
    fallback.ipv6Enabled = widget().args.initialIpv6;
    return fallback;
  }

  void _rows(Widgets& column) {
    const IpFamilyPreference shown = _shown();
    const bool idle = !busyFamily_;
    if (!widget().args.shared) {
      std::function<void(bool)> onV4;
      if (!unavailable_ && idle && shown.ipv4DisableAvailable)
        onV4 = [this](bool v) { spawn(_toggle("ipv4", v), "ip family change"); };
      column.push_back(
          IpFamilyTile({.key = Key("ip-family-ipv4-tile"),
                        .label = "IPv4",
                        .value = shown.ipv4Enabled,
                        .onChanged = std::move(onV4),
                        .busy = busyFamily_ == "ipv4",
                        .hint = !unavailable_ && !shown.ipv4DisableAvailable
                                    ? std::optional<std::string>(tr("ip_family_ipv4_required_hint"))
                                    : std::nullopt}));
    }
    std::function<void(bool)> onV6;
    if (!unavailable_ && idle && shown.ipv6Available)
      onV6 = [this](bool v) { spawn(_toggle("ipv6", v), "ip family change"); };
    column.push_back(IpFamilyTile(
        {.key = Key("ip-family-ipv6-tile"),
         .label = "IPv6",
         .value = shown.ipv6Active.value_or(shown.ipv6Enabled),
         .onChanged = std::move(onV6),
         .busy = busyFamily_ == "ipv6",
         .hint = !unavailable_ && !shown.ipv6Available
                     ? std::optional<std::string>(tr("ip_family_ipv6_unavailable_hint"))
                     : std::nullopt}));
  }

  std::string _applyStatusText() const {
    const char* key = applyPhase_ == IpFamilySectionApplyPhase::applying
                          ? (phaseTarget_ ? "ip_family_applying_on" : "ip_family_applying_off")
                          : (phaseTarget_ ? "ip_family_applied_on" : "ip_family_applied_off");
    return tr(key, {{"family", phaseFamilyLabel_}});
  }

  static std::string _saveFailureText(const UserText& message) {
    const std::string text = message.display();
    for (const char* key :
         {"ip_family_error_at_least_one_required", "ip_family_error_ipv4_disable_unsupported",
          "ip_family_error_ipv6_not_available"}) {
      if (text == tr(key)) return text;
    }
    return tr("ip_family_save_failed");
  }

  Task<DataOrFailure<IpFamilyPreference>> _read() {
    const IpFamilyReader& reader = widget().args.reader;
    if (reader) return reader(serviceId_);
    return ServiceApi::getIpFamily(serviceId_);
  }

  void _reconnect() {
    const auto& reconnect = widget().args.reconnect;
    if (reconnect) {
      spawn(reconnect(serviceId_), "ip family reconnect");
    } else {
      spawn(MyVPN::reconnectIfActive(serviceId_), "ip family reconnect");
    }
  }

  void _lifecycleChanged(LifecycleState s) {
    if (s != LifecycleState::resumed || !loadFailed_ || !mounted()) return;
    retryCount_ = 0;
    spawn(_load(true), "ip family reload");
  }

  Task<void> _load(bool silent) {
    const Alive alive = this->alive();
    if (!silent && !preference_ && !loading_) setState([&] { loading_ = true; });
    Task<DataOrFailure<IpFamilyPreference>> reading = _read();
    const DataOrFailure<IpFamilyPreference> result = co_await reading;
    if (!alive) co_return;
    if (!result.isSuccess() || !result.value()) {
      setState([&] {
        loading_ = false;
        loadFailed_ = true;
        if (!preference_) unavailable_ = true;
      });
      const IpFamilySectionArgs& a = widget().args;
      if (retryCount_ < a.retryLimit) {
        ++retryCount_;
        retryTimer_ = scheduler().after(a.retryBaseDelay * retryCount_, [this, alive] {
          if (alive && mounted()) spawn(_load(true), "ip family retry");
        });
      }
      co_return;
    }
    retryTimer_.cancel();
    const IpFamilyPreference loaded = *result.value();
    IpFamilySection::_lastKnown()[serviceId_] = loaded;
    setState([&] {
      loading_ = false;
      loadFailed_ = false;
      unavailable_ = false;
      preference_ = loaded;
    });
    if (const auto& changed = widget().args.onChanged) changed(loaded);
  }

  Task<Confirmation> _confirmApplied(bool v4, bool v6) {
    const Alive alive = this->alive();
    const IpFamilySectionArgs& a = widget().args;
    const int reads = a.confirmReads;
    const Duration pause = a.confirmPause;
    Confirmation out;
    bool applyingSeen = false;
    for (int read = 0; read < reads; ++read) {
      if (read > 0) {
        Task<void> pausing = sleep(pause);
        co_await pausing;
        if (!alive) co_return out;
      }
      Task<DataOrFailure<IpFamilyPreference>> reading = _read();
      const DataOrFailure<IpFamilyPreference> r = co_await reading;
      if (!alive) co_return out;
      if (!r.isSuccess() || !r.value()) continue;
      const IpFamilyPreference& p = *r.value();
      const bool matches = p.ipv4Enabled == v4 && p.ipv6Enabled == v6;
      if (matches && !p.ipFamilyApplying && (!p.ipv6Active || *p.ipv6Active == p.ipv6Enabled)) {
        out.matched = true;
        out.latest = p;
        co_return out;
      }
      if (p.ipFamilyApplying) applyingSeen = true;
      if (matches && applyingSeen && !p.ipFamilyApplying) {
        out.finishedWithoutApplying = true;
        out.latest = p;
        co_return out;
      }
      out.latest = p;
    }
    co_return out;
  }

  Task<void> _toggle(std::string family, bool value) {
    if (!preference_ || unavailable_ || busyFamily_) co_return;
    const Alive alive = this->alive();
    const IpFamilyPreference before = *preference_;
    const bool isV4 = family == "ipv4";
    const bool v4 = isV4 ? value : before.ipv4Enabled;
    const bool v6 = isV4 ? before.ipv6Enabled : value;
    if (auto code = localRefusal(before, v4, v6)) {
      setState([&] { toggleMessage_ = tr(refusalKey(*code)); });
      co_return;
    }
    setState([&] {
      busyFamily_ = family;
      toggleMessage_.reset();
      applyPhase_.reset();
    });
    Task<DataOrFailure<IpFamilyPreference>> writing =
        widget().args.writer ? widget().args.writer(serviceId_, v4, v6)
                             : IpFamilyApi::setIpFamily(serviceId_, v4, v6);
    const DataOrFailure<IpFamilyPreference> written = co_await writing;
    if (!alive) co_return;
    if (!written.isSuccess()) {
      setState([&] {
        busyFamily_.reset();
        toggleMessage_ = _saveFailureText(*written.message());
      });
      co_return;
    }
    AppActionEvents::setting(family, value, std::nullopt, QualityProps::serviceId(serviceId_));
    const std::string label = isV4 ? "IPv4" : "IPv6";
    setState([&] {
      applyPhase_ = IpFamilySectionApplyPhase::applying;
      phaseFamilyLabel_ = label;
      phaseTarget_ = value;
    });
    // Turning IPv6 off must not wait: the tunnel would keep an address the server drops.
    const bool reconnectedEarly = !isV4 && !value;
    if (reconnectedEarly) _reconnect();
    Task<Confirmation> confirming = _confirmApplied(v4, v6);
    const Confirmation confirmation = co_await confirming;
    if (!alive) co_return;
    if (confirmation.matched && confirmation.latest) {
      const IpFamilyPreference confirmed = *confirmation.latest;
      setState([&] {
        busyFamily_.reset();
        toggleMessage_.reset();
        preference_ = confirmed;
        applyPhase_ = IpFamilySectionApplyPhase::applied;
      });
      IpFamilySection::_lastKnown()[serviceId_] = confirmed;
      if (!reconnectedEarly) _reconnect();
      if (const auto& changed = widget().args.onChanged) changed(confirmed);
      co_return;
    }
    setState([&] {
      busyFamily_.reset();
      applyPhase_.reset();
      preference_ = confirmation.latest ? *confirmation.latest : before;
      if (confirmation.finishedWithoutApplying && !isV4 && value) {
        toggleMessage_ = tr("ip_family_error_ipv6_not_available");
      } else {
        toggleMessage_ =
            tr(value ? "ip_family_verify_timeout_enable" : "ip_family_verify_timeout_disable",
               {{"family", label}});
      }
    });
  }

  std::string serviceId_;
  bool loading_ = true;
  std::optional<IpFamilyPreference> preference_;
  bool unavailable_ = false;
  bool loadFailed_ = false;
  ScopedTimer retryTimer_;
  int retryCount_ = 0;
  std::optional<std::string> busyFamily_;
  std::optional<std::string> toggleMessage_;
  std::optional<IpFamilySectionApplyPhase> applyPhase_;
  std::string phaseFamilyLabel_ = "IPv6";
  bool phaseTarget_ = false;
  Subscription lifecycle_;
};

class IpFamilyTileWidget : public StatelessWidget {
 public:
  IpFamilyTileOptions o;
  std::string typeName() const override { return "IpFamilyTile"; }
  Widget build(BuildContext&) const override {
    Widgets label{Text(
        o.label, {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white}})};
    if (o.hint) {
      label.push_back(SizedBox(0, 2));
      label.push_back(
          Text(*o.hint, {.style = {.size = 12, .color = app_colors::muted, .height = 1.3}}));
    }
    Widgets row{Expanded(Column(std::move(label), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                   .mainAxisSize = MainAxisSize::min}))};
    if (o.busy) {
      row.push_back(Spinner({.thickness = 2, .size = 16}));
      row.push_back(SizedBox(8, 0));
    }
    std::function<void(bool)> handler = o.busy ? std::function<void(bool)>() : o.onChanged;
    std::function<void()> toggle;
    if (handler) toggle = [handler, on = o.value] { handler(!on); };
    row.push_back(Switch({.key = Key(o.key.value() + "-switch"),
                          .value = o.value,
                          .onChanged = std::move(handler),
                          .activeColor = kSettingsGreen}));
    return ControlRow({.title = o.label,
                       .subtitle = o.hint.value_or(""),
                       .checked = o.value,
                       .onToggle = std::move(toggle),
                       .child = Padding(EdgeInsets::symmetric(0, 6), Row(std::move(row)))});
  }
};

}  // namespace

std::map<std::string, IpFamilyPreference>& IpFamilySection::_lastKnown() {
  static std::map<std::string, IpFamilyPreference> known;
  return known;
}

std::unique_ptr<StateBase> IpFamilySection::createState() const {
  return std::make_unique<IpFamilySectionState>();
}

Widget MakeIpFamilySection(IpFamilySectionArgs args) {
  return make<IpFamilySection>(std::move(args));
}

Widget IpFamilyTile(IpFamilyTileOptions options) {
  return widgetWithOptions<IpFamilyTileWidget>(std::move(options));
}

}  // namespace quelvo
