#include "pages/settings/blocked_site_notice.h"

#include <algorithm>

#include "localization/translations.h"
#include "pages/settings/blocked_sites_page.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/split_routing/blocked_notice_seams.h"
#include "services/telemetry/app_action_events.h"
#include "utils/navigator_ready.h"
#include "utils/page_registry.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/lifecycle.h"
#include "widgets/notice_impression.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/top_overlay.h"

namespace quelvo {
namespace {

class BlockedSiteNoticeState;

class BlockedSiteNotice : public StatefulOf<BlockedSiteNotice, BlockedSiteNoticeState> {
 public:
  BlockedSiteNotice(Widget child, const GlobalKey* navigatorKey, Duration interval)
      : child(std::move(child)), navigatorKey(navigatorKey), interval(interval) {}
  Widget child;
  const GlobalKey* navigatorKey;  // where the blocked sites page opens; process-wide
  Duration interval;
  std::string typeName() const override { return "BlockedSiteNotice"; }
};

constexpr Color kBannerFill = Color::argb(0xFF2A141B);
constexpr Duration kBannerFade{220};

std::optional<std::string> activeServiceId() { return MyVPN::state().activeServiceId; }

// The event's service id as telemetry takes it: a number, else null.
nlohmann::ordered_json serviceIdProp() {
  const std::optional<std::string> id = activeServiceId();
  const std::optional<int64_t> number = id ? QualityProps::serviceId(*id) : std::nullopt;
  return number ? nlohmann::ordered_json(*number) : nlohmann::ordered_json();
}

void recordAction(const char* action) {
  AppActionEvents::send("blocked_site_notice_action",
                        {{"action", action}, {"service_id", serviceIdProp()}});
}

class BlockedSiteNoticeState : public State<BlockedSiteNotice> {
 public:
  void initState() override {
    resumed_ = appLifecycle().state() == LifecycleState::resumed;
    lifecycle_ = appLifecycle().addListener(
        [this](LifecycleState s) { resumed_ = s == LifecycleState::resumed; });
    accountRevision_ = MyAPI::accountRevision().addListener([this] { withdrawStale(); });
    availability_ = blockedNoticeSeams().availability.addListener([this] { withdrawStale(); });
    poll_ = scheduler().periodic(widget().interval, [this] { spawn(check(), "blocked notice"); });
  }

  void dispose() override {
    lifecycle_.reset();
    accountRevision_.reset();
    availability_.reset();
    poll_.cancel();
    hide_.cancel();
  }

  Widget build(BuildContext& context) override {
    Widget banner;
    if (shown_) {
      banner = BlockedSiteBanner(
          {.site = *shown_, .onOpen = [this] { open(); }, .onClose = [this] { close(); }});
    }
    const EdgeInsets safe = mediaOf(context).padding;
    return Stack(
        {PositionedFill(widget().child),
         Positioned({.left = 0,
                     .top = 0,
                     .right = 0,
                     .child = Padding(
                         EdgeInsets::only(safe.left + 12, safe.top + 12, safe.right + 12, 0),
                         Align({.alignment = Alignment::topCenter(),
                                .heightFactor = 1.0,
                                .child = CrossFadeSwitcher({.duration = kBannerFade,
                                                            .fadeInFirst = true,
                                                            .child = std::move(banner)})}))})},
        {.fit = StackFit::expand});
  }

  Task<void> check() {
    if (checking_ || !resumed_ || !activeServiceId()) co_return;
    const Alive alive = this->alive();
    BlockedNoticeSeams& seams = blockedNoticeSeams();
    const std::optional<BlockedOsStart> receipt = seams.activeReceipt();
    if (receipt != receipt_) {
      receipt_ = receipt;
      gate_ = BlockedSiteNoticeGate();
      _hide();
    }
    const bool wasCurrent = receipt_ && seams.isCurrentReceipt(*receipt_);
    checking_ = true;
    auto fetching = _checkStep(SplitBlockedSites::fetch(), alive);
    const std::vector<BlockedSite> sites = co_await fetching;
    if (!alive) co_return;
    if (!_stillCurrent(wasCurrent) || !activeServiceId()) {
      checking_ = false;
      co_return;
    }
    const std::optional<BlockedSite> next = gate_.next(sites);
    if (!next || !mounted()) {
      checking_ = false;
      co_return;
    }
    auto reading = _checkStep(SplitBlockedSites::notificationsOn(), alive);
    const bool on = co_await reading;
    if (!alive) co_return;
    checking_ = false;
    if (!on || !mounted() || !_stillCurrent(wasCurrent)) co_return;
    setState([&] { shown_ = *next; });
    hide_.cancel();
    hide_ = scheduler().after(kBlockedBannerShown, [this] { _hide(); });
  }

  void withdrawStale() {
    if (!receipt_ || blockedNoticeSeams().isCurrentReceipt(*receipt_)) return;
    gate_ = BlockedSiteNoticeGate();
    _hide();
  }

  void open() {
    recordAction("open");
    _hide();
    const GlobalKey* key = widget().navigatorKey;
    NavigatorState* navigator = key ? navigatorOfKey(*key) : nullptr;
    if (!navigator) return;
    spawn(pages().openOn(*navigator, kBlockedSitesPageRoute), "blocked sites page");
  }

  void close() {
    recordAction("close");
    _hide();
  }

 private:
  // Awaits one step of the check; when it fails, the check ends (while the notice lives) and the
  // error goes on to the caller.
  template <class T>
  Task<T> _checkStep(Task<T> step, Alive alive) {
    try {
      co_return co_await step;
    } catch (...) {
      if (alive) checking_ = false;
      throw;
    }
  }

  // A receipt that was current when the check began must still be.
  bool _stillCurrent(bool wasCurrent) const {
    return !wasCurrent || (receipt_ && blockedNoticeSeams().isCurrentReceipt(*receipt_));
  }

  void _hide() {
    hide_.cancel();
    if (mounted() && shown_) setState([&] { shown_.reset(); });
  }

  BlockedSiteNoticeGate gate_;
  std::optional<BlockedOsStart> receipt_;
  TimerHandle poll_;
  TimerHandle hide_;
  std::optional<BlockedSite> shown_;
  bool resumed_ = true;
  bool checking_ = false;
  Subscription lifecycle_, accountRevision_, availability_;
};

}  // namespace

std::optional<BlockedSite> BlockedSiteNoticeGate::next(const std::vector<BlockedSite>& sites) {
  if (sites.empty()) {
    if (lastSeq == -1) lastSeq = 0;
    return std::nullopt;
  }
  int64_t highest = sites.front().seq;
  for (const BlockedSite& s : sites) highest = std::max(highest, s.seq);
  if (lastSeq == -1) {
    lastSeq = highest;
    return std::nullopt;
  }
  const WallTime now = scheduler().wallNow();
  std::optional<BlockedSite> picked;
  for (const BlockedSite& s : sites) {
    if (s.seq <= lastSeq) continue;
    const auto last = lastShownAt.find(s.host);
    if (last != lastShownAt.end() && now - last->second < kBlockedNoticeHostQuiet) continue;
    picked = s;
    break;
  }
  // A history that restarted its numbering is followed from its new top.
  lastSeq = highest;
  if (picked) lastShownAt[picked->host] = now;
  return picked;
}

Widget MakeBlockedSiteNotice(Widget child, const GlobalKey* navigatorKey, Duration interval) {
  return make<BlockedSiteNotice>(std::move(child), navigatorKey, interval);
}

Widget BlockedSiteBanner(BlockedSiteBannerOptions o) {
  const std::string seq = std::to_string(o.site.seq);
  Widget texts =
      Column({Text(tr("blocked_banner_title"),
                   {.style = {.size = 14, .weight = FontWeight::semiBold, .color = Colors::white},
                    .maxLines = 2,
                    .overflow = TextOverflow::ellipsis}),
              Text(o.site.host, {.key = Key("blocked-site-banner-host"),
                                 .style = {.size = 13, .color = SplitColors::muted},
                                 .maxLines = 1,
                                 .overflow = TextOverflow::ellipsis})},
             {.crossAxisAlignment = CrossAxisAlignment::start,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 2});
  Widget row = Row({Icon(app_icons::block, {.size = 24, .color = SplitColors::red}),
                    SizedBox(12, 0), Expanded(std::move(texts)), SizedBox(8, 0),
                    TextButton({.key = Key("blocked-site-banner-open"),
                                .label = tr("blocked_banner_open"),
                                .onPressed = o.onOpen,
                                .foreground = SplitColors::accent}),
                    IconButton({.key = Key("blocked-site-banner-close"),
                                .icon = Icons::close,
                                .onPressed = o.onClose,
                                .tooltip = tr("location_split_close"),
                                .foreground = SplitColors::muted})});
  Widget card =
      Container({.padding = EdgeInsets::only(14, 10, 6, 10),
                 .decoration = BoxDecoration{.color = kBannerFill,
                                             .border = {1, SplitColors::red.withAlpha(0.55)},
                                             .radius = BorderRadius::circular(16),
                                             .shadows = {BoxShadow{}}},
                 .child = std::move(row)});
  return ConstrainedBox(
      {.key = Key("blocked-site-banner-" + seq),
       .maxWidth = kBlockedBannerMaxWidth,
       .child = NoticeImpression(
           {.reason = "site_blocked_by_rule",
            .severity = "error",
            .presentation = "banner",
            .serviceId = activeServiceId(),
            .identity = seq,
            .child = GestureDetector({.onTap = o.onOpen, .child = std::move(card)})})});
}

}  // namespace quelvo
