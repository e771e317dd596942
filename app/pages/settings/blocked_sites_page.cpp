/*
 * Keeps a polled copy of the blocked-site history in the page state and draws it with the clear
 * action, the notification switch and the edit-rules button. On start the state begins a first
 * fetch, a repeating timer and a read of the switch; after that build works from the state's
 * fields. Work that waits captures the alive flag and an account scope first and tests them
 * afterwards, so an answer for a closed page or a replaced session is dropped. An account change
 * empties the list and outdates the fetches in flight. The free functions word an event's age,
 * open the split editor and hook the banner into startup.
 */
#include "pages/settings/blocked_sites_page.h"

#include <exception>
#include <optional>
#include <vector>

#include "foundation/log.h"
#include "foundation/saturating.h"
#include "foundation/scheduler.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "pages/settings/blocked_site_notice.h"
#include "pages/split/location_split_page.h"
#include "pages/split/location_split_seams.h"
#include "pages/split/location_split_view.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/split_routing/blocked_notice_seams.h"
#include "services/split_routing/split_blocked_sites.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/notice_impression.h"
#include "widgets/others/primary_background.h"
#include "widgets/pop_back_button.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/snack_notice.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/split/split_page_layout.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

constexpr Logger kBlockedSitesPageLog("SPLIT");
// Shared by the card column and the bottom button, so both stop growing at the same width on a
// wide window.
constexpr double kContentMaxWidth = 760;

// These words are compared with what the service reports as its availability, so they must stay
// spelled as the service spells them. Text that is neither pending nor available is drawn as
// unavailable.
constexpr const char* kPending = "pending";
constexpr const char* kAvailable = "available";
constexpr const char* kUnavailable = "unavailable";

// The texts are picked by position: 0 while the history is pending, 1 when it is unavailable, 2
// under the notification switch. A language with a shorter list yields an empty string instead of
// a read past the end.
std::string historyText(size_t index) {
  const std::vector<std::string> texts =
      blockedNoticeSeams().historyForLanguage(Translations::language());
  return index < texts.size() ? texts[index] : std::string();
}

// Fields that build reads are changed inside setState so that the page redraws. The coroutines
// here may resume after the page has closed, which is why each one tests its captured guards
// before it touches a member.
class BlockedSitesPageState : public State<BlockedSitesPage> {
 public:
  void initState() override {
    AppActionEvents::screen("blocked_sites");
    // Subscribed before the first fetch is spawned, so an account change during that fetch already
    // withdraws its answer.
    accountRevision_ = MyAPI::accountRevision().addListener([this] { withdrawHistory(); });
    spawn(refresh(), "blocked sites refresh");
    // The callback holds a bare this, so the timer must not outlive the state; dispose cancels it.
    poll_ = scheduler().periodic(kBlockedSitesRefresh,
                                 [this] { spawn(refresh(), "blocked sites refresh"); });
    spawn(_readNotify(), "blocked sites notify");
  }

  // Stops the two sources that call back into this object. Fetches already under way are not
  // cancelled here; they end at their own alive and mounted test.
  void dispose() override {
    poll_.cancel();
    accountRevision_.reset();
  }

  Widget build(BuildContext& context) override {
    Widgets list;
    list.push_back(splitMuted(tr("blocked_sites_intro")));
    list.push_back(_history());
    list.push_back(Row(
        {Icon(Icons::lock, {.size = 16, .color = SplitColors::muted}), SizedBox(8, 0),
         Expanded(splitMuted(tr("blocked_sites_https_note"), 12))},
        {.key = Key("blocked-sites-https-note"), .crossAxisAlignment = CrossAxisAlignment::start}));
    list.push_back(_notifyCard());
    // The scroll content starts below the system inset plus 72, so an inset of 24 gives a top
    // padding of 96. The padding scrolls away with the content.
    const double top = mediaOf(context).padding.top + 72;
    Widget content = SplitCardColumn(std::move(list), kContentMaxWidth);
    Widget scroll = ScrollView({.key = Key("blocked-sites-scroll"),
                                .padding = EdgeInsets::only(16, top, 16, 24),
                                .child = std::move(content)});
    Widget page = SplitBarredPage(scroll, _bar(context), _bottomBar());
    return SplitTheme(PrimaryBackground(SnackBarHost(page, false, snackBars_), BgType::simple,
                                        Key("blocked-sites-page")));
  }

  // Each refresh takes a number; an answer older than the last one applied is dropped, so a slow
  // earlier answer never replaces a newer list. The banner opens this page with any engine
  // service, signed in or not, so the session test is the one that also holds signed out.
  Task<void> refresh() {
    const Alive alive = this->alive();
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    // Remembers which engine start the question belongs to. If another start is active when the
    // answer comes, or none is, the answer describes the wrong run and is dropped.
    const std::optional<BlockedOsStart> receipt = blockedNoticeSeams().activeReceipt();
    const uint64_t number = ++refreshesStarted_;
    std::vector<BlockedSite> found;
    // Starts as unavailable, so only a fetch that completes can report anything better.
    std::string availability = kUnavailable;
    try {
      auto fetching = SplitBlockedSites::fetch();
      found = co_await fetching;
      // Read right after the fetch resumes, with no wait in between, so that the word belongs to
      // this answer and not to a later poll's.
      availability = SplitBlockedSites::lastAvailability();
    } catch (const std::exception&) {
      // A failed fetch is still applied below: the list empties and the page shows the unavailable
      // notice instead of keeping old entries.
      found.clear();
      availability = kUnavailable;
    }
    // The alive flag is a local copy and comes first, because calling mounted() on a destroyed
    // state would read freed memory.
    if (!alive || !mounted() || !scope.isCurrentNativeSession()) co_return;
    if (blockedNoticeSeams().activeReceipt() != receipt) co_return;
    // The test is "less than" so that an equal number passes: after withdrawHistory the next
    // refresh carries exactly the number stored in refreshApplied_.
    if (number < refreshApplied_) co_return;
    refreshApplied_ = number;
    setState([&] {
      sites = std::move(found);
      availability_ = std::move(availability);
      loading = false;
    });
  }

  // Runs when the account revision changes. The list is emptied at once, without waiting for the
  // next poll, so one account's history does not stay on screen for another.
  void withdrawHistory() {
    if (!mounted()) return;
    // Answers already on their way belong to the account that is gone.
    refreshApplied_ = refreshesStarted_ + 1;
    setState([&] {
      sites.clear();
      loading = false;
      availability_ = kUnavailable;
    });
  }

  std::vector<BlockedSite> sites;
  // True only until the first answer is applied or the history is withdrawn. Later polls do not
  // set it again, so the spinner does not flash every few seconds.
  bool loading = true;
  // On until the stored setting has been read; a failed read leaves this value.
  bool notify = true;

 private:
  Widget _bar(BuildContext& context) {
    BuildContext* at = &context;
    Widget back = PopBackButton(*at, Key("blocked-sites-back"));
    Widgets actions;
    // The clear action is offered only while there are entries to clear.
    if (!sites.empty()) {
      actions.push_back(TextButton({.key = Key("blocked-sites-clear"),
                                    .label = tr("blocked_sites_clear"),
                                    .onPressed = [this] { spawn(_clear(), "blocked sites clear"); },
                                    .foreground = SplitColors::accent}));
    }
    return QuelvoAppBar({.title = AppBarTitleText(tr("blocked_sites_title")),
                         .leading = back,
                         .actions = std::move(actions),
                         .centerTitle = false});
  }

  // Picks one of four views in order: spinner, empty card, notice, list. The availability word
  // matters only while the list is empty, so entries already loaded stay visible whatever it says.
  Widget _history() {
    if (loading) return Center(Spinner({.size = 28}), Key("blocked-sites-loading"));
    // "Nothing was blocked" is claimed only when the service confirmed that its history is
    // available; an empty list alone is not enough.
    if (sites.empty() && availability_ == kAvailable) {
      return splitCard(
          {Center(Icon(app_icons::shield, {.size = 36, .color = SplitColors::accent})),
           Center(Text(
               tr("blocked_sites_empty"),
               {.style = {.size = 16, .weight = FontWeight::semiBold, .color = Colors::white}})),
           Center(splitMuted(tr("blocked_sites_empty_hint"), 13))},
          Key("blocked-sites-empty"));
    }
    if (sites.empty()) {
      return NoticeImpression(
          {.key = Key("blocked-sites-unavailable"),
           .reason = "blocked_history_unavailable",
           .severity = "warning",
           .presentation = "inline",
           .child = splitCard({Text(historyText(availability_ == kPending ? 0 : 1),
                                    {.style = {.size = 14, .color = SplitColors::amber}})})});
    }
    Widgets tiles;
    // Read once for the whole list, so that all ages are measured from the same moment.
    const auto now = scheduler().wallNow();
    for (size_t i = 0; i < sites.size(); ++i) tiles.push_back(_tile(sites[i], now, i));
    return Column(std::move(tiles), {.key = Key("blocked-sites-list"),
                                     .crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 10});
  }

  Widget _tile(const BlockedSite& site, std::chrono::system_clock::time_point now, size_t index) {
    Widgets chips{site.page ? splitPill(tr("blocked_sites_page_shown"), SplitColors::accent)
                            : splitPill(tr("blocked_sites_reset"), SplitColors::red)};
    // The counter pill appears from the second block on: a count of 1 adds nothing, a count of 3
    // adds the plural text for 3.
    if (site.count > 1)
      chips.push_back(
          splitPill(trPlural("blocked_sites_times", double(site.count)), SplitColors::muted));
    Widget head =
        Row({Expanded(Text(
                 site.host,
                 {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white},
                  .maxLines = 1,
                  .overflow = TextOverflow::ellipsis})),
             SizedBox(8, 0), splitMuted(blockedSiteAgo(site.at, now), 12)});
    Widget body = Column({head,
                          Text(trArgs("blocked_sites_rule", {site.rule}),
                               {.style = {.size = 13, .color = SplitColors::muted},
                                .maxLines = 1,
                                .overflow = TextOverflow::ellipsis}),
                          Row(std::move(chips), {.spacing = 6})},
                         {.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 6});
    // The key is the position in the list, not the host. When a new entry arrives at the top,
    // "blocked-site-0" names that entry and the older ones move down by one.
    return splitCard({Row({Icon(app_icons::block, {.size = 22, .color = SplitColors::red}),
                           SizedBox(12, 0), Expanded(std::move(body))},
                          {.crossAxisAlignment = CrossAxisAlignment::start})},
                     Key("blocked-site-" + std::to_string(index)));
  }

  Widget _notifyCard() {
    Widgets column{
        splitTitle(
            app_icons::block, tr("blocked_sites_notify"),
            Switch({.key = Key("blocked-sites-notify"),
                    .value = notify,
                    .onChanged = [this](bool on) { spawn(_setNotify(on), "blocked notify"); },
                    .activeColor = SplitColors::accent,
                    .label = tr("blocked_sites_notify")})),
        splitMuted(historyText(2), 12)};
    // Read afresh on each build, so the extra row follows the current engine start. With no active
    // service there is no receipt, and the row is left out.
    const std::optional<BlockedOsStart> receipt = blockedNoticeSeams().activeReceipt();
    if (receipt && receipt->permission == "denied") {
      // The desktop has no notification settings to open.
      column.push_back(Align({.alignment = Alignment::centerLeft(),
                              .child = TextButton({.key = Key("blocked-sites-os-settings"),
                                                   .label = tr("notifications_settings_title"),
                                                   .onPressed = [] {},
                                                   .foreground = SplitColors::accent})}));
    }
    return splitCard(std::move(column), Key("blocked-sites-notify-card"));
  }

  Widget _bottomBar() {
    return Container(
        {.padding = EdgeInsets::only(16, 10, 16, 16),
         .color = SplitColors::background.withAlpha(0.94),
         .child =
             Align({.alignment = Alignment::topCenter(),
                    .child = ConstrainedBox(
                        {.maxWidth = kContentMaxWidth,
                         .child = FilledButton({.key = Key("blocked-sites-edit-rules"),
                                                .label = tr("blocked_sites_edit_rules"),
                                                .icon = app_icons::altRoute,
                                                .onPressed = [this] { _editRules(); },
                                                .background = SplitColors::accent.withAlpha(0.9),
                                                .height = 52,
                                                .expand = true,
                                                .radius = BorderRadius::circular(14)})})})});
  }

  // The event is sent before the choice of route, so it is counted the same whether the owner's
  // callback or the built-in editor handles the tap.
  void _editRules() {
    AppActionEvents::send("blocked_site_notice_action", {{"action", "edit_rules"}});
    if (widget().onEditRules) {
      widget().onEditRules();
      return;
    }
    // Passes this page's own snack bar host, so a failure to open is shown on this page.
    spawn(openLocationSplitEditor(*this, &snackBars_), "blocked sites editor");
  }

  // Does not empty the list itself. After a successful clear it starts a refresh, and the entries
  // stay on screen until that answer is applied.
  Task<void> _clear() {
    AppActionEvents::send("blocked_site_notice_action", {{"action", "clear_history"}});
    const Alive alive = this->alive();
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    bool cleared = true;
    try {
      auto clearing = SplitBlockedSites::clear();
      co_await clearing;
    } catch (const std::exception&) {
      cleared = false;
    }
    // The session is tested before the failure is looked at, so neither outcome of an old
    // account's request changes the page of the new one.
    if (!alive || !mounted() || !scope.isCurrentNativeSession()) co_return;
    if (!cleared) {
      setState([&] { availability_ = kUnavailable; });
      co_return;
    }
    spawn(refresh(), "blocked sites refresh");
  }

  // The switch is not moved ahead of the answer: notify takes the new value only once the service
  // has stored it, so a failed store leaves the switch where it was.
  Task<void> _setNotify(bool on) {
    const Alive alive = this->alive();
    // Captured before the wait, so the result is applied only while the owner who flipped the
    // switch may still store it.
    const ReminderAccountScope owner = blockedNoticeSeams().captureOwner();
    bool stored = true;
    try {
      auto storing = SplitBlockedSites::setNotifications(on);
      co_await storing;
    } catch (const std::exception&) {
      stored = false;
    }
    if (!alive || !mounted() || !owner.mayStore()) co_return;
    setState([&] {
      if (stored) {
        notify = on;
      } else {
        availability_ = kUnavailable;
      }
    });
  }

  // Runs once, from initState. On failure it returns without a message and the switch keeps its
  // default.
  Task<void> _readNotify() {
    const Alive alive = this->alive();
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
    bool on = true;
    try {
      auto reading = SplitBlockedSites::notificationsOn();
      on = co_await reading;
    } catch (const std::exception&) {
      co_return;
    }
    if (!alive || !mounted() || !scope.isCurrentNativeSession()) co_return;
    setState([&] { notify = on; });
  }

  // Stays pending until the first answer, a withdrawal or a failed action replaces it.
  std::string availability_ = kPending;
  // Given to the host that build creates and used again by the editor call to find that same host,
  // so both must use this one key.
  GlobalKey snackBars_{"blocked-sites-snack-bars"};
  TimerHandle poll_;
  Subscription accountRevision_;
  // Counts the refreshes started; refreshApplied_ is the lowest number that may still be applied.
  // Both only grow.
  uint64_t refreshesStarted_ = 0;
  uint64_t refreshApplied_ = 0;
};

}  // namespace

// Works downwards through growing limits, so the order of the tests matters. The casts cut off the
// remainder: 59 s is "just now", 90 s is 1 minute, 3599 s is 59 minutes, 23 h 59 min is 23 hours,
// and exactly 24 h already gives the date.
std::string blockedSiteAgo(std::chrono::system_clock::time_point at,
                           std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // The saturating difference keeps an extreme timestamp from overflowing. A time ahead of now
  // gives a negative age, which falls under the first limit.
  const auto age = saturatingSince(now, at);
  if (age < minutes(1)) return tr("blocked_sites_just_now");
  if (age < hours(1))
    return trArgs("blocked_sites_minutes_ago",
                  {std::to_string(duration_cast<minutes>(age).count())});
  if (age < hours(24))
    return trArgs("blocked_sites_hours_ago", {std::to_string(duration_cast<hours>(age).count())});
  return formatDateTimePattern(at, "d MMM, HH:mm", Translations::language());
}

// The view is held by reference across a wait, so after it nothing may be read from the view
// before isCurrent has passed. The snackBars key must live as long as the view does; the page
// above passes a member of itself.
Task<void> openLocationSplitEditor(StateBase& view, const GlobalKey* snackBars) {
  const Alive alive = view.alive();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  // One test serves three places: the route opener, the check after a failure and the snack bar.
  // The alive flag is checked before the view is touched, since the view may be gone by then.
  std::function<bool()> isCurrent = [alive, &view, scope] {
    return bool(alive) && view.mounted() && scope.isCurrent();
  };
  std::string failure;
  try {
    auto opening = openLocationSplitRoutes(view.context(), isCurrent, {}, scope);
    co_await opening;
    // Success ends here, so everything below the handlers deals with a failure only.
    co_return;
  } catch (const StateError& e) {
    // A StateError supplies its own message; other exceptions fall back to what(). The text goes
    // both to the log and to the snack bar.
    failure = e.message();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Logged before the check, so a failure leaves a trace even if the user has already left the
  // page.
  kBlockedSitesPageLog.info("split editor not opened: {}", failure);
  if (!isCurrent()) co_return;
  SnackBarHostState* bars = snackBars ? snackBars->currentState<SnackBarHostState>() : nullptr;
  // Reached when no key was given or when the key's host is not in the tree at the moment. With no
  // host above the view either, the log line is all that remains.
  if (!bars) bars = nearestSnackBars(view.context());
  if (!bars) co_return;
  showSnackError(*bars, Key("blocked-sites-editor-error"),
                 {.reason = "operation_failed", .text = failure, .stillCurrent = isCurrent});
}

std::unique_ptr<StateBase> BlockedSitesPage::createState() const {
  return std::make_unique<BlockedSitesPageState>();
}

Widget MakeBlockedSitesPage(std::function<void()> onEditRules) {
  return make<BlockedSitesPage>(std::move(onEditRules));
}

void installBlockedSiteNeighbours() {
  // The wrapper is only registered here; the banner is built when the startup code calls it with
  // its child. The navigator key is passed by address, so it must outlive the banner.
  startupSeams().blockedSiteNotice.install(
      [](Widget child) { return MakeBlockedSiteNotice(std::move(child), &oskelNavigatorKey()); });
}

}  // namespace quelvo
