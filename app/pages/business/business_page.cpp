/*
 * Shows the saved accounts, the current account's companies and the pending invitations, and runs
 * switching to or adding an account. The page draws from its own account list and from the shared
 * BusinessState, and reloads the list whenever the account revision changes. Switching and adding
 * share busy_, which keeps a second one from starting meanwhile. Both disconnect first, then
 * announce the change through onAccountChanging, and only then touch the saved accounts. A failure
 * ends as an error line tied to a stamp. SwitchTiming measures the steps of a switch for the
 * telemetry event.
 */
#include "pages/business/business_page.h"

#include <fmt/format.h>

#include "features/business/business_errors.h"
#include "features/business/business_state.h"
#include "features/business/notice_stamp.h"
#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/business/business_error_line.h"
#include "pages/business/company_details.h"
#include "pages/business/company_invitation_card.h"
#include "services/my_api/my_api.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {

// One limit for the whole switch, disconnect and selection together. It is read at each switch, so
// a changed value applies from the next one.
std::chrono::milliseconds BusinessPage::switchTimeout = std::chrono::seconds(25);

namespace {

constexpr double kBusinessPageMaxWidth = 520;
const Color kCheck = Color::argb(0xFF4CAF50);

using SavedAccount = std::map<std::string, std::string>;

// A missing key reads as empty text, so an account without "current" counts as not current.
std::string field(const SavedAccount& account, const char* key) {
  const auto it = account.find(key);
  return it == account.end() ? std::string() : it->second;
}

// A role without a translation is shown as it came: "auditor" stays "auditor", and empty stays
// empty.
std::string roleLabel(const std::string& role) {
  if (role == "owner") return tr("business_role_owner");
  if (role == "admin") return tr("business_role_admin");
  if (role == "member") return tr("business_role_member");
  if (role == "billing") return tr("business_role_billing");
  return role;
}

// Gives empty text for a record that is not an object or lacks the key, so callers can use the
// result for keys and labels without testing first.
std::string businessPageTextOf(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return {};
  const auto it = record.find(key);
  return it == record.end() ? std::string() : jsonText(*it);
}

Widget pageFrame(Widgets column, std::function<Task<void>()> onRefresh = {}) {
  Widget list = ScrollView(
      {.child = Center(Container(
           {.maxWidth = kBusinessPageMaxWidth,
            .padding = EdgeInsets::symmetric(16, 16),
            .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .spacing = 10})}))});
  // The refresh wrapper goes around the list alone, so the title bar stays outside the pull
  // gesture. Without a callback the plain list is used.
  if (onRefresh) list = RefreshIndicator({.onRefresh = std::move(onRefresh), .child = list});
  return PrimaryBackground(
      Column({QuelvoAppBar({.title = AppBarTitleText(tr("accounts_title"))}), Expanded(list)}));
}

class CompanyAccountChangedPage : public StatelessWidget {
 public:
  Widget build(BuildContext&) const override {
    return PrimaryBackground(Column(
        {QuelvoAppBar({.title = AppBarTitleText(tr("business_company_title"))}),
         Expanded(Center(Padding(
             EdgeInsets::all(24),
             Column({Icon(app_icons::syncProblem, {.size = 32, .color = app_colors::bodyText}),
                     Text(tr("business_error_account_changed"),
                          {.key = Key("business-company-account-changed"),
                           .style = {.size = 15.0, .color = Colors::white},
                           .align = TextAlign::center})},
                    {.mainAxisSize = MainAxisSize::min, .spacing = 12}))))}));
  }
  std::string typeName() const override { return "CompanyAccountChanged"; }
};

// The awaiting methods copy alive before their first wait and test it before touching members
// afterwards. setState needs mounted() as well, since a state can still exist after it has left
// the tree.
class BusinessPageState : public State<BusinessPage> {
 public:
  void initState() override {
    AppActionEvents::screen("business");
    auto& business = BusinessState::instance();
    // The business data lives in BusinessState, so an empty setState is enough: build reads the
    // new values itself.
    businessSub_ = business.addListener([this] {
      if (mounted()) setState();
    });
    // The check mark follows the signed-in account.
    revisionSub_ = MyAPI::accountRevision().addListener([this] { _reloadAccounts(); });
    // Both listeners are in place before start(), so a change it triggers right away is not
    // missed.
    business.start();
    _reloadAccounts();
  }
  void dispose() override {
    businessSub_ = {};
    revisionSub_ = {};
  }

  Widget build(BuildContext&) override {
    const auto& business = BusinessState::instance();
    // Tiles and invitation keys carry the revision of this build, which lets a later tap be
    // checked against the account then signed in.
    const int64_t revision = MyAPI::accountRevision().value();
    Widgets column;
    // The text and its stamp are set and cleared together; the line needs both.
    if (error_ && errorStamp_) {
      column.push_back(BusinessErrorLine(*this, "business-account-error-", *error_, *errorStamp_,
                                         &noticeSerial_, "business_account_action_failed"));
      if (failedSwitchId_) {
        // The id is copied because _switch resets failedSwitchId_ as soon as the retry starts.
        // While busy_ is set the button gets an empty callback.
        const std::string id = *failedSwitchId_;
        column.push_back(Center(TextButton(
            {.key = Key("account-switch-retry"),
             .label = tr("retry"),
             .onPressed = busy_ ? std::function<void()>()
                                : std::function<void()>([this, id] { _switchNow(id); })})));
      }
    }
    for (const auto& account : accounts_) column.push_back(_accountCard(account, revision));
    if (business.loading) column.push_back(Center(PrimaryLoading(24, Key("business-loading"))));
    // The failure card is for old data that is still on screen. With one company left from an
    // earlier load and a failed refresh it appears; with all three lists empty it does not.
    const bool stale = !business.grants.empty() || !business.organizations.empty() ||
                       !business.invitations.empty();
    if (!business.loading && !business.loaded && !business.unsupported && business.error && stale) {
      column.push_back(_loadFailedCard());
    }
    // Revision 7 and invitation 42 give the key "7:42", so the same invitation under another
    // account starts with a new card state.
    for (const auto& invitation : business.invitations) {
      column.push_back(MakeCompanyInvitationCard(
          invitation, {},
          Key(std::to_string(revision) + ":" + businessPageTextOf(invitation, "id"))));
    }
    column.push_back(SizedBox(0, 20));
    column.push_back(Center(PrimaryTextButton({.key = Key("accounts-add"),
                                               .text = tr("accounts_add"),
                                               .onPressed = [this] { _addNow(); }})));
    // The callback captures nothing of the page, so a refresh that outlasts the page holds no
    // pointer to it.
    return pageFrame(std::move(column), [] { return BusinessState::instance().refresh(); });
  }

  // For tests: the saved accounts shown.
  const std::vector<SavedAccount>& accounts() const { return accounts_; }

 private:
  Widget _accountCard(const SavedAccount& account, int64_t revision) {
    const std::string id = field(account, "id");
    const bool current = field(account, "current") == "true";
    Widget end;
    // The order of the cases matters. In a switch from A to B, A keeps its check mark, B shows the
    // spinner, and C keeps a button whose callback is empty because busy_ is set.
    if (current) {
      end = Icon(Icons::checkCircle, {.key = Key("account-current-" + id), .color = kCheck});
    } else if (switchingId_ == id) {
      end =
          Row({PrimaryLoading(16), Text(tr("accounts_switching"),
                                        {.style = {.size = 13.0, .color = app_colors::bodyText}})},
              {.key = Key("account-switching-" + id), .spacing = 6});
    } else {
      end =
          TextButton({.key = Key("account-switch-" + id),
                      .label = tr("accounts_switch"),
                      .onPressed = busy_ ? std::function<void()>()
                                         : std::function<void()>([this, id] { _switchNow(id); })});
    }
    Widgets column{
        Text(field(account, "email"),
             {.key = Key("account-email-" + id),
              .style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white}}),
        Row({Expanded(Text(tr("accounts_personal"),
                           {.style = {.size = 13.0, .color = app_colors::bodyText}})),
             end})};
    // BusinessState holds a single list of companies, which belongs to the signed-in account, so
    // the other cards leave it out.
    if (current) {
      for (const auto& organization : BusinessState::instance().organizations)
        column.push_back(_organizationTile(organization, revision));
    }
    return Container(
        {.key = Key("account-card-" + id),
         .padding = EdgeInsets::all(14),
         .decoration =
             BoxDecoration{.color = app_colors::raisedTint, .radius = BorderRadius::circular(16)},
         .child = Column(std::move(column),
                         {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 8})});
  }

  // The tap handler keeps its own copy of the company and the revision, since the list in
  // BusinessState may be replaced before the tap.
  Widget _organizationTile(const nlohmann::json& organization, int64_t revision) {
    const std::string id = businessPageTextOf(organization, "id");
    return GestureDetector(
        {.key = Key("business-organization-" + id),
         .onTap = [this, organization, revision] { _openCompany(organization, revision); },
         .child = Container(
             {.padding = EdgeInsets::symmetric(10, 8),
              .child = Row({Icon(app_icons::business, {.size = 20, .color = Colors::white}),
                            Expanded(Text(businessPageTextOf(organization, "name"),
                                          {.style = {.size = 14.0, .color = Colors::white}})),
                            Text(roleLabel(businessPageTextOf(organization, "role")),
                                 {.style = {.size = 13.0, .color = app_colors::bodyText}}),
                            Icon(Icons::chevronRight, {.size = 20, .color = app_colors::bodyText})},
                           {.spacing = 10})})});
  }

  Widget _loadFailedCard() {
    const auto& business = BusinessState::instance();
    // The serial of the failure being drawn is fixed here. If a later failure raises errorSerial
    // from 2 to 3, the closure made for 2 reports that its card no longer shows.
    const int64_t serial = business.errorSerial;
    const Alive alive = this->alive();
    std::optional<NoticeOrigin> origin = business.errorOrigin;
    return Container(
        {.key = Key("business-profiles-load-failed-" + std::to_string(serial)),
         .padding = EdgeInsets::all(14),
         .decoration =
             BoxDecoration{.color = app_colors::raisedTint, .radius = BorderRadius::circular(16)},
         .child = BodySimpleText({.text = tr("business_profiles_load_failed"),
                                  .origin = origin,
                                  .reason = std::string("business_profiles_load_failed"),
                                  .stillShown = [this, alive, serial]() -> std::optional<bool> {
                                    const auto& b = BusinessState::instance();
                                    return alive && mounted() && !b.loading && !b.loaded &&
                                           b.error && b.errorSerial == serial;
                                  }})});
  }

  void _openCompany(const nlohmann::json& organization, int64_t revision) {
    // A tile drawn for a former account must not open its company under the new one, so a revision
    // that differs ends the tap here.
    if (!mounted() || !MyAPI::auth() || MyAPI::accountRevision().value() != revision) return;
    spawn(pages().open(context(), kCompanyDetailsRoute, CompanyDetailsArgs{organization, revision}),
          "company details");
  }

  void _reloadAccounts() { spawn(_loadAccounts(), "saved accounts"); }

  Task<void> _loadAccounts() {
    const Alive alive = this->alive();
    Task<std::vector<SavedAccount>> reading = MyAPI::savedAccounts();
    std::vector<SavedAccount> accounts = co_await reading;
    // The read may finish after the page has closed; its result is then dropped.
    if (alive && mounted()) setState([&] { accounts_ = std::move(accounts); });
  }

  void _switchNow(const std::string& id) {
    if (busy_) return;
    spawn(_switch(id), "account switch");
  }

  // The session steps of one switch; the selection never begins once the page gave up.
  static Task<void> switchSteps(std::string id, std::shared_ptr<SwitchTiming> timing,
                                int64_t generation, const int64_t* current, Alive alive,
                                std::function<void()> onAccountChanging) {
    Task<void> stopping =
        MyAPI::disconnectForAccountSwitch([timing](const std::string& s) { timing->mark(s); });
    co_await stopping;
    // alive comes first because current points to a member of the page. After a timeout the page
    // raises its counter, say from 3 to 4, so steps begun with 3 stop here and select no account.
    if (!alive || *current != generation) co_return;
    // Called after the old session is disconnected and before the new account is selected, so the
    // listener runs between the two.
    if (onAccountChanging) onAccountChanging();
    Task<void> selecting =
        MyAPI::selectSavedAccount(id, [timing](const std::string& s) { timing->mark(s); });
    co_await selecting;
  }

  Task<void> _switch(std::string id) {
    // Repeats the test of _switchNow, so the task itself also refuses to run beside another switch
    // or an add.
    if (busy_) co_return;
    const Alive alive = this->alive();
    // Taking a new stamp raises noticeSerial_, which outdates the former error line. This happens
    // before the first wait, while the context is known to be usable.
    const NoticeStamp stamp = NoticeStamp::take(context(), ++noticeSerial_);
    setState([&] {
      busy_ = true;
      switchingId_ = id;
      failedSwitchId_.reset();
      error_.reset();
      errorStamp_.reset();
    });
    auto timing = std::make_shared<SwitchTiming>();
    const int64_t generation = ++switchGeneration_;
    std::optional<BusinessFailure> failure;
    try {
      // The steps get the address of the counter and not its value, so they can notice when this
      // attempt has been given up.
      Task<void> steps = switchSteps(id, timing, generation, &switchGeneration_, alive,
                                     widget().onAccountChanging);
      Task<bool> limited = withTimeout(std::move(steps), BusinessPage::switchTimeout);
      if (!co_await limited) {
        // Gives up this attempt: steps that are still before the selection see a different number
        // and end. The counter is a member, hence the test of alive.
        if (alive) ++switchGeneration_;
        failure = BusinessFailure{.kind = BusinessFailureKind::timeout,
                                  .message = "The account switch timed out",
                                  .kindName = "TimeoutException"};
      }
    } catch (...) {
      // A cancellation must pass through and not be reported as a failed switch, so this comes
      // before the failure is built.
      rethrowIfCancelled();
      failure = BusinessFailure::of(std::current_exception());
    }
    if (!failure) {
      if (alive && mounted() && MyAPI::auth()) {
        // Moves the check mark in the list already held, so the page shows the new account without
        // waiting for the reload below.
        setState([&] {
          for (auto& account : accounts_)
            account["current"] = field(account, "id") == id ? "true" : "false";
          switchingId_.reset();
          busy_ = false;
        });
      }
      // The mark has to come before props(), which joins the steps recorded so far.
      timing->mark("checkmark");
      nlohmann::ordered_json props = {{"ok", true}};
      const nlohmann::ordered_json timed = timing->props();
      // The timing values are merged behind "ok", giving for example
      // {"ok":true,"ms":500,"steps":"a:120,b:380"}.
      for (const auto& [k, v] : timed.items()) props[k] = v;
      AppActionEvents::send("business_account_switched", props, true);
      if (alive) _reloadAccounts();
    } else {
      // A failed switch may have stopped after the disconnect or during the selection, so the
      // accounts are read again instead of assuming that nothing changed.
      if (alive) _reloadAccounts();
      timing->mark("failed");
      nlohmann::ordered_json props = {{"ok", false}, {"error", failure->kindName}};
      const nlohmann::ordered_json timed = timing->props();
      for (const auto& [k, v] : timed.items()) props[k] = v;
      AppActionEvents::send("business_account_switched", props, true);
      // The report is made even when the page has closed; only the error line needs a mounted
      // page.
      const std::string text = BusinessErrors::report(*failure, "switch", "accounts");
      if (alive && mounted()) {
        setState([&] {
          error_ = text;
          errorStamp_ = stamp;
          failedSwitchId_ = id;
        });
      }
    }
    // Runs after success and failure alike. It also covers steps that finished without a signed-in
    // account, where the block above did not clear busy_.
    if (alive && mounted()) {
      setState([this] {
        busy_ = false;
        switchingId_.reset();
      });
    }
  }

  void _addNow() {
    if (busy_) return;
    spawn(_add(), "account add");
  }

  Task<void> _add() {
    const Alive alive = this->alive();
    const NoticeStamp stamp = NoticeStamp::take(context(), ++noticeSerial_);
    setState([this] {
      busy_ = true;
      error_.reset();
      errorStamp_.reset();
    });
    std::optional<std::string> remembered;
    // The current account must be noted before the disconnect, since it is the one to go back to
    // if the sign-in is abandoned.
    for (const auto& account : accounts_)
      if (field(account, "current") == "true") remembered = field(account, "id");
    AppActionEvents::send("business_account_add_started",
                          {{"accounts", static_cast<int64_t>(accounts_.size())}});
    // Copied before the first wait, because widget() can't be relied on once the page may be gone.
    const std::function<void()> onAccountChanging = widget().onAccountChanging;
    std::optional<BusinessFailure> failure;
    try {
      Task<void> stopping = MyAPI::disconnectForAccountSwitch();
      co_await stopping;
      if (onAccountChanging) onAccountChanging();
      Task<void> preparing = MyAPI::prepareAdditionalAccount();
      co_await preparing;
      // The login page needs this page's context, so it is not opened once the page has closed.
      if (!alive || !mounted()) co_return;
      Task<std::any> signingIn = pages().open(context(), kLoginPageRoute);
      co_await signingIn;
      // Looks at the session after the login page ends. Signed in, or with no earlier account, the
      // add is completed. If account A was current and the user backed out, A is selected again.
      if (MyAPI::auth() || !remembered) {
        MyAPI::afterAdditionalAccount();
      } else {
        Task<void> restoring = MyAPI::selectSavedAccount(*remembered);
        co_await restoring;
      }
      if (alive && mounted()) {
        // Awaited here and not spawned, so busy_ stays set until the list is up to date and an
        // error in reading reaches the same catch.
        Task<void> reloading = _loadAccounts();
        co_await reloading;
      }
    } catch (...) {
      rethrowIfCancelled();
      failure = BusinessFailure::of(std::current_exception());
    }
    if (failure) {
      const std::string text = BusinessErrors::report(*failure, "add", "accounts");
      if (alive && mounted()) {
        setState([&] {
          error_ = text;
          errorStamp_ = stamp;
        });
      }
    }
    if (alive && mounted()) setState([this] { busy_ = false; });
  }

  std::vector<SavedAccount> accounts_;
  std::optional<std::string> error_;
  // Raised for each switch or add. Error lines compare their stamp with it, so only the latest
  // action's error counts as shown.
  int64_t noticeSerial_ = 0;
  std::optional<NoticeStamp> errorStamp_;
  // Shared by switching and adding; it must be cleared on every path that leaves the page mounted,
  // or the buttons stay without effect.
  bool busy_ = false;
  std::optional<std::string> switchingId_;
  std::optional<std::string> failedSwitchId_;
  // Names the current switch attempt; a running switch that holds an older number must not go on
  // to select an account.
  int64_t switchGeneration_ = 0;
  Subscription businessSub_;
  Subscription revisionSub_;
};

}  // namespace

SwitchTiming::SwitchTiming() : started_(scheduler().now()) {}

int64_t SwitchTiming::elapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - started_)
      .count();
}

// Records the time since the previous mark, not since the start. With lastMs_ at 120 and 500 ms
// elapsed, step "b" is stored as "b:380" and lastMs_ becomes 500.
void SwitchTiming::mark(const std::string& step) {
  const int64_t now = elapsedMs();
  entries_.push_back(step + ":" + std::to_string(now - lastMs_));
  lastMs_ = now;
}

nlohmann::ordered_json SwitchTiming::props() const {
  std::string steps;
  for (const auto& entry : entries_) {
    if (!steps.empty()) steps += ',';
    steps += entry;
  }
  // The total runs up to this call, so it can be larger than the sum of the steps. Each call also
  // writes a debug line to the log.
  const int64_t total = elapsedMs();
  logLine(LogLevel::debug, fmt::format("ACCOUNT_SWITCH total={}ms {}", total, steps));
  return {{"ms", total}, {"steps", steps}};
}

// Defined here because the state class is local to this source file.
std::unique_ptr<StateBase> BusinessPage::createState() const {
  return std::make_unique<BusinessPageState>();
}

Widget MakeBusinessPage(std::function<void()> onAccountChanging) {
  auto page = std::make_shared<BusinessPage>();
  // The callback may be empty; both the switch and the add test it before calling.
  page->onAccountChanging = std::move(onAccountChanging);
  return page;
}

Widget CompanyAccountChanged() { return std::make_shared<CompanyAccountChangedPage>(); }

}  // namespace quelvo
