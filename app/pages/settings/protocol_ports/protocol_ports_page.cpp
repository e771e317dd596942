#include "pages/settings/protocol_ports/protocol_ports_page.h"

#include <algorithm>
#include <set>

#include "features/protocol_ports/port_edit_sheet.h"
#include "features/protocol_ports/protocol_ports_cache.h"
#include "features/protocol_ports/protocol_ports_elements.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/settings/protocol_ports/protocol_ports_views.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/protocol_ports_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/page_route_args.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/back_title_bar.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"

namespace quelvo {
namespace {

using namespace ports_ui;
using PortsResult = DataOrFailure<ProtocolPortsState>;

constexpr Logger kProtocolPortsPageLog("PORTS");
constexpr double kProtocolPortsPageContentTop = 84;
constexpr double kInsetWithBar = 120;
constexpr double kInsetPlain = 32;
constexpr auto kScrollTopDuration = std::chrono::milliseconds(300);

std::set<std::string>& confirming() {
  static std::set<std::string> ids;
  return ids;
}

// Takes the id off the confirming set on every way out of the loop that put it there.
class ConfirmingClaim {
 public:
  explicit ConfirmingClaim(std::string id) : owner_(confirming().insert(id).second), id_(id) {}
  ~ConfirmingClaim() {
    if (owner_) confirming().erase(id_);
  }
  ConfirmingClaim(const ConfirmingClaim&) = delete;
  ConfirmingClaim& operator=(const ConfirmingClaim&) = delete;
  bool owner() const { return owner_; }

 private:
  bool owner_;
  std::string id_;
};

Task<bool> protocolPortsPageReconnectWithDefaults(std::string serviceId) {
  return MyVPN::reconnectIfActive(std::move(serviceId));
}

Task<PortsResult> applyPorts(ProtocolPortsOpsPtr ops, std::string serviceId,
                             std::map<std::string, int64_t> body, std::size_t changes) {
  Task<PortsResult> saving = ops->save(serviceId, std::move(body));
  PortsResult result = co_await saving;
  const bool ok = result.isSuccess() && result.value().has_value();
  AppActionEvents::Props props = {{"service_id", serviceId}, {"ok", ok}};
  if (ok) {
    props["changes"] = changes;
  } else {
    props["error"] = result.code().value_or("status");
  }
  AppActionEvents::send("vpn_protocol_ports_applied", std::move(props));
  co_return result;
}

class ProtocolPortsPageState : public State<ProtocolPortsPage> {
 public:
  void initState() override {
    ops_ = std::make_shared<const ProtocolPortsOps>(widget().args.ops);
    id_ = widget().args.serviceId;
    AppActionEvents::send("vpn_protocol_ports_opened", {{"service_id", id_}});
    spawn(_loadDistribution(), "kestrix distribution");
    spawn(_load(), "ports load");
  }

  Widget build(BuildContext& context) override {
    Widget title = Column(
        {Text(tr("ports_title"), {.style = PP::t(18, {.weight = FontWeight::bold}), .maxLines = 1}),
         Text(widget().args.subtitle, {.key = Key("ports-subtitle"),
                                       .style = PP::t(12.5, {.color = kSecondary}),
                                       .maxLines = 1,
                                       .overflow = TextOverflow::ellipsis})},
        {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min});
    Widget bar = QuelvoAppBar({.title = title, .centerTitle = false});
    const double top = mediaOf(context).padding.top + kProtocolPortsPageContentTop;
    Widget body;
    if (loading_) {
      body = Center(SizedBox({.key = Key("ports-loading"),
                              .width = 36,
                              .height = 36,
                              .child = Spinner({.color = kBlue})}));
    } else if (error_) {
      body = ScrollView({.key = Key("ports-scroll"),
                         .padding = EdgeInsets::only(16, top, 16, kInsetPlain),
                         .child = Column({_failureNotice(), SizedBox(0, 14),
                                          OutlineButton({.key = Key("ports-retry"),
                                                         .icon = icons::refresh,
                                                         .label = tr("ports_retry"),
                                                         .onPressed = [this] { spawn(_load()); }})},
                                         {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .mainAxisSize = MainAxisSize::min})});
    } else if (edited_) {
      body = _planView(top);
    } else {
      body = SizedBox(0, 0);
    }
    return Container(
        {.key = Key("protocol-ports-page"), .color = kBackground, .child = BarOverBody(body, bar)});
  }

 private:
  bool _editable() const { return status_ != ApplyStatus::applying; }

  Widget _failureNotice() {
    if (unavailable_) {
      return Notice({.key = Key("ports-unavailable"),
                     .icon = app_icons::clock,
                     .color = kBlue,
                     .title = tr("ports_unavailable_title"),
                     .body = tr("ports_unavailable")});
    }
    return Notice({.key = Key("ports-load-error"),
                   .icon = app_icons::cloudOff,
                   .color = kRed,
                   .title = tr("ports_load_error"),
                   .body = *error_});
  }

  Widget _planView(double top) {
    const PortPlan& plan = *edited_;
    const std::vector<PortChange> changes = plan.diff(*saved_);
    const bool editable = _editable();
    const bool showBar = editable && !changes.empty();
    int customCount = 0;
    for (const auto& p : plan.protocols) customCount += p.offered && p.isCustom();

    Widgets list;
    if (status_ == ApplyStatus::idle) {
      list.push_back(ports_view::IntroCard(customCount));
    } else {
      list.push_back(
          ports_view::StatusBanner(status_, polls_, widget().args.ops.maxPolls, reconnected_));
      if (status_ == ApplyStatus::slow) {
        list.push_back(SizedBox(0, 12));
        list.push_back(OutlineButton({.key = Key("ports-check-again"),
                                      .icon = icons::refresh,
                                      .label = tr("ports_check_again"),
                                      .onPressed = [this] { spawn(_load()); }}));
      }
    }
    for (const bool recommended : {true, false}) {
      Widgets rows;
      for (const ProtocolPorts& p : plan.protocols) {
        if (!p.offered || p.recommended != recommended) continue;
        const bool pending =
            editable && std::any_of(changes.begin(), changes.end(),
                                    [&](const PortChange& c) { return c.kind == p.kind; });
        const ProtocolKind kind = p.kind;
        rows.push_back(ports_view::ProtocolRow(
            {.protocol = &p,
             .serviceId = id_,
             .kestrixExtraSupported = kestrixExtra_,
             .pending = pending,
             .applying = status_ == ApplyStatus::applying && applyingKinds_.count(kind) > 0,
             .onTap = editable ? std::function<void()>([this, kind] { spawn(openProtocol(kind)); })
                               : std::function<void()>()}));
      }
      if (rows.empty()) continue;
      list.push_back(SizedBox(0, 22));
      list.push_back(ports_view::Section(tr(recommended ? "ports_recommended" : "ports_other"),
                                         std::move(rows)));
    }
    if (customCount > 0 && editable) {
      list.push_back(SizedBox(0, 16));
      list.push_back(Center(Pressable(
          {.key = Key("ports-reset-all"),
           .onPressed = [this] { _resetAll(); },
           .focusRadius = 12,
           .child = Padding(
               EdgeInsets::symmetric(14, 10),
               Row({Icon(app_icons::restart, {.size = 18, .color = kBlue}), SizedBox(6, 0),
                    Text(tr("ports_reset_all"),
                         {.style = PP::t(14, {.color = kBlue, .weight = FontWeight::semiBold})})},
                   {.mainAxisSize = MainAxisSize::min}))})));
    }
    Widgets layers = {PositionedFill(ScrollView(
        {.key = Key("ports-scroll"),
         .controller = &scroll_,
         .padding = EdgeInsets::only(16, top, 16, showBar ? kInsetWithBar : kInsetPlain),
         .child = Column(std::move(list), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min})}))};
    if (showBar) {
      layers.push_back(Positioned({.left = 16,
                                   .right = 16,
                                   .bottom = 20,
                                   .child = ports_view::PendingBar(changes.size(), [this] {
                                     spawn(review(), "ports review");
                                   })}));
    }
    return Stack(std::move(layers), {.fit = StackFit::expand});
  }

  void _resetAll() {
    setState([&] {
      edited_ = edited_->resetAll();
      if (status_ == ApplyStatus::done) status_ = ApplyStatus::idle;
    });
  }

  Task<void> _loadDistribution() {
    const Alive alive = this->alive();
    Task<void> loading = KestrixApi::loadKestrixPortDistribution(id_);
    co_await loading;
    if (alive) setState();
  }

  // Loads the state; the retry and check-again buttons run it too.
  Task<void> _load() {
    const Alive alive = this->alive();
    if (!(loading_ && !error_)) {
      setState([&] {
        loading_ = true;
        error_.reset();
      });
    }
    Task<PortsResult> loading = ops_->load(id_);
    PortsResult result = co_await loading;
    if (!alive) co_return;
    if (!result.isSuccess() || !result.value()) {
      setState([&] {
        loading_ = false;
        error_ = result.message() ? result.message()->display() : tr("unexpected_error");
        unavailable_ = result.code() == "protocol_ports_unavailable";
      });
      co_return;
    }
    const ProtocolPortsState state = *result.value();
    setState([&] {
      loading_ = false;
      error_.reset();
      unavailable_ = false;
      _take(state);
      if (state.applying) {
        status_ = ApplyStatus::applying;
      } else if (state.active == false) {
        status_ = ApplyStatus::slow;
      } else {
        status_ = ApplyStatus::idle;
      }
    });
    if (state.applying) spawn(_confirm(ops_, id_, alive, this), "ports confirm");
  }

  void _take(const ProtocolPortsState& state) {
    saved_ = state.plan;
    edited_ = state.plan;
    kestrixExtra_ = state.kestrixExtraSupported;
    applyKestrixOverride(id_, state.plan);
  }

 public:
  Task<void> review() {
    if (!saved_ || !edited_ || !_editable()) co_return;
    const Alive alive = this->alive();
    std::vector<PortChange> changes = edited_->diff(*saved_);
    if (changes.empty()) co_return;
    PortsApply apply = [ops = ops_, id = id_, body = protocolPortsBody(*edited_, *saved_),
                        n = changes.size()] { return applyPorts(ops, id, body, n); };
    std::set<ProtocolKind> kinds;
    for (const PortChange& c : changes) kinds.insert(c.kind);
    Task<std::optional<ProtocolPortsState>> showing =
        showReviewSheet(context(), std::move(changes), std::move(apply));
    const std::optional<ProtocolPortsState> state = co_await showing;
    if (!state || !alive) co_return;
    setState([&] {
      _take(*state);
      applyingKinds_ = kinds;
      status_ = ApplyStatus::applying;
      polls_ = 0;
      reconnected_ = false;
    });
    if (scroll_.attached()) {
      spawn(scroll_.animateTo(0, kScrollTopDuration, Curves::easeOut), "ports scroll");
    }
    if (state->applying) {
      spawn(_confirm(ops_, id_, alive, this), "ports confirm");
    } else {
      spawn(_finish(ops_, id_, *state, true, alive, this), "ports finish");
    }
  }

  Task<void> openProtocol(ProtocolKind kind) {
    if (!edited_ || !_editable()) co_return;
    const Alive alive = this->alive();
    const ProtocolDetailArgs detail{.kind = kind,
                                    .plan = *edited_,
                                    .serviceId = id_,
                                    .kestrixExtraSupported = kestrixExtra_,
                                    .loadAwg = ops_->loadAwg,
                                    .saveAwg = ops_->saveAwg,
                                    .dropCache = ops_->dropCache,
                                    .reconnect = ops_->reconnect};
    Task<std::any> pushing = pages().open(context(), kProtocolDetailRoute, detail);
    const std::any result = co_await pushing;
    if (!alive) co_return;
    const PortPlan* plan = std::any_cast<PortPlan>(&result);
    if (!plan) co_return;
    setState([&] {
      edited_ = *plan;
      if (status_ == ApplyStatus::done && saved_ && !edited_->diff(*saved_).empty())
        status_ = ApplyStatus::idle;
    });
  }

  // The loop holds its own copy of the operations and reaches the page only while alive.
  static Task<void> _confirm(ProtocolPortsOpsPtr ops, std::string id, Alive alive,
                             ProtocolPortsPageState* page) {
    const ConfirmingClaim claim(id);
    for (int poll = 1; poll <= ops->maxPolls; ++poll) {
      Task<void> waiting = sleep(ops->pollInterval);
      co_await waiting;
      Task<PortsResult> loading = ops->load(id);
      const PortsResult result = co_await loading;
      if (alive) page->setState([&] { page->polls_ = poll; });
      if (!result.isSuccess() || !result.value() || result.value()->applying) continue;
      if (result.value()->active == false) break;
      Task<void> finishing = _finish(ops, id, *result.value(), claim.owner(), alive, page);
      co_await finishing;
      co_return;
    }
    if (alive) page->setState([&] { page->status_ = ApplyStatus::slow; });
  }

  static Task<void> _finish(ProtocolPortsOpsPtr ops, std::string id, ProtocolPortsState state,
                            bool reconnect, Alive alive, ProtocolPortsPageState* page) {
    if (alive) {
      page->setState([&] {
        page->_take(state);
        page->status_ = ApplyStatus::done;
        page->applyingKinds_.clear();
      });
    }
    if (!reconnect) co_return;
    try {
      Task<void> dropping = ops->dropCache(id);
      co_await dropping;
    } catch (const std::exception& e) {
      kProtocolPortsPageLog.warn("cache drop failed: {}", e.what());
    }
    bool reconnected = false;
    try {
      Task<bool> reconnecting = ops->reconnect(id);
      reconnected = co_await reconnecting;
    } catch (const std::exception& e) {
      kProtocolPortsPageLog.warn("reconnect failed: {}", e.what());
    }
    if (reconnected && alive) page->setState([&] { page->reconnected_ = true; });
  }

 private:
  ProtocolPortsOpsPtr ops_;
  std::string id_;
  bool loading_ = true;
  std::optional<std::string> error_;
  bool unavailable_ = false;
  std::optional<PortPlan> saved_;
  std::optional<PortPlan> edited_;
  bool kestrixExtra_ = false;
  ApplyStatus status_ = ApplyStatus::idle;
  std::set<ProtocolKind> applyingKinds_;
  int polls_ = 0;
  bool reconnected_ = false;
  ScrollController scroll_;
};

}  // namespace

ProtocolPortsOps ProtocolPortsOps::real() {
  ProtocolPortsOps ops;
  ops.load = ProtocolPortsApi::getProtocolPorts;
  ops.save = ProtocolPortsApi::updateProtocolPorts;
  ops.loadAwg = ProtocolPortsApi::getQuelvoAWGParams;
  ops.saveAwg = ProtocolPortsApi::updateQuelvoAWGParams;
  ops.reconnect = protocolPortsPageReconnectWithDefaults;
  ops.dropCache = dropProtocolPortsServiceCache;
  return ops;
}

std::optional<std::string> kestrixOverrideFrom(const PortPlan& plan) {
  const ProtocolPorts* kestrix = plan.find(ProtocolKind::kestrix);
  if (!kestrix || kestrix->slots.size() < 2 || kestrix->slots[1].port < 1) return std::nullopt;
  return std::to_string(kestrix->slots[1].port);
}

void applyKestrixOverride(const std::string& serviceId, const PortPlan& plan) {
  KestrixApi::setKestrixPortOverride(serviceId, kestrixOverrideFrom(plan));
}

const std::set<std::string>& protocolPortsConfirming() { return confirming(); }

std::unique_ptr<StateBase> ProtocolPortsPage::createState() const {
  return std::make_unique<ProtocolPortsPageState>();
}

}  // namespace quelvo
