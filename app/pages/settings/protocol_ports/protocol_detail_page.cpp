#include "pages/settings/protocol_ports/protocol_detail_page.h"

#include <algorithm>

#include "features/protocol_ports/port_edit_sheet.h"
#include "features/protocol_ports/protocol_ports_cache.h"
#include "features/protocol_ports/protocol_ports_elements.h"
#include "localization/translations.h"
#include "pages/settings/protocol_ports/protocol_ports_page.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/back_title_bar.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/inherited.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/route.h"
#include "widgets/scroll.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

using namespace ports_ui;

constexpr double kProtocolDetailPageContentTop = 72;

Task<bool> reconnectWithDefaults(std::string serviceId) {
  return MyVPN::reconnectIfActive(std::move(serviceId));
}

struct Segment {
  Key key;
  std::string label;
  bool selected = false;
  std::function<void()> onTap;  // none: the part does not react
};

Widget segments(Key key, std::vector<Segment> parts) {
  Widgets row;
  for (Segment& s : parts) {
    Widget label = Container(
        {.padding = EdgeInsets::symmetric(10, 10),
         .decoration =
             BoxDecoration{
                 .color = s.selected ? kAccent.withAlpha(0.25) : Colors::transparent,
                 .border =
                     BorderSide{.width = 1, .color = s.selected ? kAccent : Colors::transparent},
                 .radius = BorderRadius::circular(10)},
         .alignment = Alignment::center(),
         .child =
             Text(s.label, {.style = PP::t(13, {.color = s.selected ? Colors::white : kSecondary,
                                                .weight = FontWeight::bold}),
                            .maxLines = 1,
                            .align = TextAlign::center})});
    Widget part = s.onTap ? MakeTvFocusable({.key = s.key,
                                             .child = std::move(label),
                                             .onTap = std::move(s.onTap),
                                             .radius = 10})
                          : Widget(SizedBox({.key = s.key, .child = std::move(label)}));
    row.push_back(Expanded(std::move(part)));
  }
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(3),
       .decoration = BoxDecoration{.color = kPillFill,
                                   .border = BorderSide{.width = 1, .color = kCardBorder},
                                   .radius = BorderRadius::circular(12)},
       .child = Row(std::move(row), {.spacing = 4})});
}

Widget body(std::string text, Color color = kSecondary, Key key = {}) {
  return Text(std::move(text), {.key = std::move(key), .style = PP::t(13, {.color = color})});
}

Widget stack(Widgets children) {
  return Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min});
}

Widget left(Widget child) {
  return Align({.alignment = Alignment::centerLeft(), .child = std::move(child)});
}

class ProtocolDetailPageState;

class ProtocolDetailPageWidget
    : public StatefulOf<ProtocolDetailPageWidget, ProtocolDetailPageState> {
 public:
  explicit ProtocolDetailPageWidget(ProtocolDetailArgs a) : args(std::move(a)) {}
  ProtocolDetailArgs args;
  std::string typeName() const override { return "ProtocolDetailPage"; }
};

class ProtocolDetailPageState : public State<ProtocolDetailPageWidget> {
 public:
  void initState() override {
    const ProtocolDetailArgs& a = widget().args;
    plan_ = a.plan;
    id_ = a.serviceId;
    if (a.kind == ProtocolKind::quelvo) spawn(_loadAwg(), "awg load");
    if (a.kind == ProtocolKind::kestrix) spawn(_loadKestrixDistribution(), "kestrix load");
  }

  Widget build(BuildContext& context) override {
    const ProtocolDetailArgs& a = widget().args;
    const ProtocolPorts& p = _p();
    BuildContext* at = &context;
    Widget back = PrimaryIconButton({.key = Key("detail-back"),
                                     .icon = Icons::arrowBack,
                                     .onPressed = [this, at] { MyNavigator::pop(*at, plan_); },
                                     .tooltip = tr("back")});
    Widget bar = QuelvoAppBar({.leading = back});
    Widgets cards;
    cards.push_back(Row({ProtocolBadge(a.kind, 56), SizedBox(14, 0),
                         Expanded(stack({Text(std::string(displayName(a.kind)),
                                              {.style = PP::t(22, {.weight = FontWeight::bold})}),
                                         SizedBox(0, 2), body(tr(descriptionKey(a.kind)))}))}));
    if (a.kind == ProtocolKind::kestrix) {
      for (Widget& w : _kestrix(p)) cards.push_back(std::move(w));
    } else {
      for (std::size_t i = 0; i < p.slots.size(); ++i) cards.push_back(_port(p, i));
    }
    if (!p.fallback.empty()) cards.push_back(_fallback(p));
    if (a.kind == ProtocolKind::quelvo) cards.push_back(_masking());
    if (a.kind == ProtocolKind::wireguard || a.kind == ProtocolKind::openvpn ||
        a.kind == ProtocolKind::shadowsocks || a.kind == ProtocolKind::quelvo) {
      cards.push_back(Card({.key = Key("ports-files"),
                            .icon = app_icons::download,
                            .title = tr("ports_files_title"),
                            .child = body(tr("ports_files_body"))}));
    }
    Widgets spaced;
    for (Widget& c : cards) {
      if (!spaced.empty()) spaced.push_back(SizedBox(0, kCardGap));
      spaced.push_back(std::move(c));
    }
    const double top = mediaOf(context).padding.top + kProtocolDetailPageContentTop;
    Widget list = ScrollView({.key = Key("detail-scroll"),
                              .padding = EdgeInsets::only(16, top, 16, 32),
                              .child = stack(std::move(spaced))});
    Widget page = Container({.key = Key("protocol-detail-page"),
                             .color = kBackground,
                             .child = BarOverBody(list, bar)});
    return PopScope({.canPop = [] { return false; },
                     .onPopInvoked =
                         [this](bool didPop) {
                           if (!didPop && mounted()) MyNavigator::pop(this->context(), plan_);
                         },
                     .child = page});
  }

 private:
  const ProtocolPorts& _p() const { return plan_.of(widget().args.kind); }

  Widget _port(const ProtocolPorts& p, std::size_t i) {
    const PortSlot& slot = p.slots[i];
    const bool custom = i >= p.defaults.size() || !(slot == p.defaults[i]);
    std::string title = tr("ports_port_title");
    if (p.slots.size() > 1) title += " · " + slot.protoLabel();
    Widget tag;
    if (!slot.fixed) {
      tag = custom ? Tag(tr("ports_custom"), kBlue) : Tag(tr("ports_default"), kGrey);
    }
    Widgets rows = {left(PortPill(slot, custom && !slot.fixed, true))};
    if (slot.port < slot.end) {
      rows.push_back(SizedBox(0, 10));
      rows.push_back(body(tr("ports_range_hint")));
    }
    if (slot.fixed) {
      rows.push_back(SizedBox(0, 10));
      rows.push_back(body(tr("ports_ikev2_locked"), kGrey));
    } else {
      rows.push_back(SizedBox(0, 12));
      rows.push_back(OutlineButton({.key = Key("edit-slot-" + std::to_string(i)),
                                    .icon = app_icons::edit,
                                    .label = tr("ports_port_change"),
                                    .onPressed = [this, i] { spawn(editSlot(i), "edit slot"); }}));
    }
    return Card({.key = Key("port-card-" + std::to_string(i)),
                 .icon = app_icons::network,
                 .title = title,
                 .child = stack(std::move(rows)),
                 .tag = tag});
  }

  Widget _fallback(const ProtocolPorts& p) {
    Widgets pills;
    for (int64_t port : p.fallback) {
      pills.push_back(
          PortPill(PortSlot{.port = port, .end = port, .protos = {PortProto::udp}}, false, false));
    }
    return Card({.key = Key("ports-fallback"),
                 .icon = app_icons::lowPriority,
                 .title = tr("ports_fallback_title"),
                 .child = stack({Wrap(std::move(pills), {.spacing = 6, .runSpacing = 6}),
                                 SizedBox(0, 10), body(tr("ports_fallback_body"))})});
  }

  Widget _masking() {
    const std::optional<bool> custom = awg_ ? std::optional<bool>(awg_->isCustom) : std::nullopt;
    Widget link = Pressable(
        {.key = Key("mask-advanced"),
         .onPressed = [this] { spawn(_openAdvanced(), "awg page"); },
         .focusRadius = 8,
         .child = Padding(
             EdgeInsets::symmetric(0, 6),
             Row({Text(tr("ports_mask_advanced"),
                       {.style = PP::t(14, {.color = kBlue, .weight = FontWeight::semiBold})}),
                  Icon(icons::chevron, {.size = 18, .color = kBlue})},
                 {.mainAxisSize = MainAxisSize::min}))});
    return Card(
        {.key = Key("ports-masking"),
         .icon = app_icons::blur,
         .title = tr("ports_mask_title"),
         .child = stack(
             {segments(Key("mask-state"),
                       {{Key("mask-standard"), tr("ports_mask_standard"), custom == false, {}},
                        {Key("mask-custom"), tr("ports_mask_custom"), custom == true, {}}}),
              SizedBox(0, 10), body(tr("ports_mask_body")), SizedBox(0, 6), left(link)})});
  }

  Widgets _kestrix(const ProtocolPorts& p) {
    const bool only22 = KestrixApi::isKestrixOnlyPort22(id_);
    const std::vector<int> enabled = KestrixApi::getKestrixActiveFallbackPorts(id_);
    const bool custom = KestrixApi::isKestrixCustomPortDistribution(id_);
    const std::vector<int>& pool = kestrixPortPool();
    Widgets out;

    Widgets main;
    if (!p.slots.empty()) main.push_back(PortPill(p.slots[0], false, true));
    main.push_back(SizedBox(12, 0));
    main.push_back(Expanded(body(tr("ports_kestrix_main_note"))));
    out.push_back(Card({.key = Key("kestrix-main"),
                        .icon = app_icons::verifiedUser,
                        .title = tr("ports_kestrix_main"),
                        .child = Row(std::move(main))}));

    Widget tag = only22
                     ? Tag(tr("ports_kestrix_only22_tag"), kAmber, false, Key("kestrix-pool-tag"))
                 : custom ? Tag(tr("ports_custom"), kBlue, false, Key("kestrix-pool-tag"))
                          : Tag(tr("ports_default"), kGreen, false, Key("kestrix-pool-tag"));
    auto set = [this](std::vector<int> ports, bool only) {
      return [this, ports, only] { spawn(_setKestrixDistribution(ports, only), "distribution"); };
    };
    std::function<void()> toMulti, toOnly22;
    if (only22) toMulti = set(enabled.empty() ? pool : enabled, false);
    if (!only22) toOnly22 = set({}, true);
    Widgets poolRows = {
        segments(Key("kestrix-port-mode"),
                 {{Key("kestrix-mode-multi"), tr("ports_kestrix_mode_multi"), !only22, toMulti},
                  {Key("kestrix-mode-only22"), tr("ports_kestrix_mode_only22"), only22, toOnly22}}),
        SizedBox(0, 10),
        body(tr(only22 ? "ports_kestrix_only22_body" : "ports_kestrix_pool_body"), kSecondary,
             Key("kestrix-pool-body")),
        SizedBox(0, 10)};
    Widgets chips;
    for (int port : pool) {
      const bool on = std::find(enabled.begin(), enabled.end(), port) != enabled.end();
      std::function<void()> tap;
      if (only22) {
        tap = set({port}, false);
      } else {
        std::vector<int> next;
        for (int q : pool) {
          const bool qOn = std::find(enabled.begin(), enabled.end(), q) != enabled.end();
          if (q == port ? !qOn : qOn) next.push_back(q);
        }
        tap = set(next, next.empty());
      }
      chips.push_back(Chip({.key = Key("kestrix-pool-port-" + std::to_string(port)),
                            .label = std::to_string(port) + " TCP",
                            .selected = !only22 && on,
                            .onTap = std::move(tap)}));
    }
    poolRows.push_back(Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8}));
    if (custom) {
      poolRows.push_back(SizedBox(0, 12));
      poolRows.push_back(OutlineButton({.key = Key("kestrix-pool-all"),
                                        .icon = app_icons::doneAll,
                                        .label = tr("ports_kestrix_pool_select_all"),
                                        .onPressed = set(pool, false)}));
    }
    out.push_back(Card({.key = Key("kestrix-pool"),
                        .icon = app_icons::hub,
                        .title = tr("ports_kestrix_pool_title"),
                        .child = stack(std::move(poolRows)),
                        .tag = tag}));

    const bool hasExtra = p.slots.size() >= 2;
    Widgets extra;
    if (hasExtra) {
      extra.push_back(left(PortPill(p.slots[1], true, true, Key("kestrix-extra-pill"))));
      extra.push_back(SizedBox(0, 10));
    }
    extra.push_back(body(tr("ports_kestrix_extra_body")));
    extra.push_back(SizedBox(0, 12));
    if (widget().args.kestrixExtraSupported) {
      extra.push_back(
          OutlineButton({.key = Key("edit-slot-1"),
                         .icon = hasExtra ? app_icons::edit : icons::add,
                         .label = tr(hasExtra ? "ports_port_change" : "ports_kestrix_extra_add"),
                         .onPressed = [this] { spawn(editSlot(1), "edit slot"); }}));
      if (hasExtra) {
        extra.push_back(SizedBox(0, 10));
        extra.push_back(OutlineButton({.key = Key("remove-slot-1"),
                                       .icon = icons::delete_,
                                       .label = tr("ports_reset_all"),
                                       .onPressed = [this] { _removeExtra(); }}));
      }
    } else {
      extra.push_back(Row({Icon(app_icons::clock, {.size = 16, .color = kGrey}), SizedBox(8, 0),
                           Expanded(body(tr("ports_kestrix_extra_soon"), kGrey))},
                          {.key = Key("kestrix-extra-soon")}));
    }
    out.push_back(
        Card({.key = Key("kestrix-extra"),
              .icon = app_icons::altRoute,
              .title = tr("ports_kestrix_extra"),
              .child = stack(std::move(extra)),
              .tag = hasExtra ? Tag(tr("ports_custom"), kBlue, false, Key("kestrix-extra-tag"))
                              : Tag(tr("ports_kestrix_extra_none"), kGrey, false,
                                    Key("kestrix-extra-tag"))}));
    return out;
  }

  void _removeExtra() {
    KestrixApi::setKestrixPortOverride(id_, std::nullopt);
    setState([&] { plan_ = plan_.replace(_p().withoutExtraSlot()); });
  }

 public:
  Task<void> editSlot(std::size_t index) {
    const Alive alive = this->alive();
    const ProtocolKind kind = widget().args.kind;
    const std::string id = id_;
    Task<std::optional<PortPlan>> showing = showPortEditSheet(context(), plan_, kind, index);
    const std::optional<PortPlan> result = co_await showing;
    if (!result) co_return;
    if (kind == ProtocolKind::kestrix) applyKestrixOverride(id, *result);
    if (alive) setState([&] { plan_ = *result; });
  }

 private:
  Task<void> _loadAwg() {
    const auto load = widget().args.loadAwg;
    if (!load) co_return;
    const Alive alive = this->alive();
    Task<DataOrFailure<QuelvoAWGParams>> loading = load(id_);
    const DataOrFailure<QuelvoAWGParams> result = co_await loading;
    if (!alive || !result.isSuccess() || !result.value()) co_return;
    setState([&] { awg_ = *result.value(); });
  }

  Task<void> _loadKestrixDistribution() {
    const Alive alive = this->alive();
    Task<void> loading = KestrixApi::loadKestrixPortDistribution(id_);
    co_await loading;
    if (alive) setState();
  }

  Task<void> _openAdvanced() {
    const Alive alive = this->alive();
    // The page reads and writes through the operations this page was given.
    QuelvoAWGParamsSectionArgs args{.serviceId = id_};
    if (const auto load = widget().args.loadAwg) args.reader = load;
    if (const auto save = widget().args.saveAwg) args.writer = save;
    Task<std::any> pushing = pages().open(context(), kQuelvoAWGParamsPageRoute, std::move(args));
    co_await pushing;
    if (alive) spawn(_loadAwg(), "awg load");
  }

  Task<void> _setKestrixDistribution(std::vector<int> ports, bool only22) {
    const Alive alive = this->alive();
    const std::string id = id_;
    const auto drop =
        widget().args.dropCache ? widget().args.dropCache : dropProtocolPortsServiceCache;
    const auto reconnect =
        widget().args.reconnect ? widget().args.reconnect : reconnectWithDefaults;
    Task<void> storing = KestrixApi::setKestrixPortDistribution(id, std::move(ports), only22);
    co_await storing;
    if (alive) setState();
    spawn(drop(id), "ports cache drop");
    spawn(reconnect(id), "ports reconnect");
  }

  PortPlan plan_;
  std::string id_;
  std::optional<QuelvoAWGParams> awg_;
};

}  // namespace

const std::vector<int>& kestrixPortPool() { return KestrixApi::defaultFallbackPorts(); }

Widget MakeProtocolDetailPage(ProtocolDetailArgs args) {
  return make<ProtocolDetailPageWidget>(std::move(args));
}

}  // namespace quelvo
