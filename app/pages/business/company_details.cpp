/*
 * Shows one company to the signed-in account: the VPN grants it gives, the requests already made
 * to it and a form for a new one. Grants are read from BusinessState on every build, while
 * requests are fetched by the page and kept in its state. Everything is tied to the account
 * revision the page was opened with; once that differs from the live one, builds give only a
 * notice and late replies are dropped. Sending and opening replies share one notice serial, so the
 * newest action decides which message appears.
 */
#include "pages/business/company_details.h"

#include "features/business/business_errors.h"
#include "features/business/business_state.h"
#include "features/business/notice_stamp.h"
#include "foundation/json_util.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "pages/business/business_page_frame.h"
#include "pages/business/company_invitation_card.h"
#include "pages/home/home_hook_slots.h"
#include "pages/settings/server_settings_panels.h"
#include "services/my_api/business_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/uri_component.h"
#include "services/my_vpn/my_vpn.h"
#include "services/purchased_service_intent.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/builders.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

class CompanyDetailsState;

// The widget carries only its inputs; what changes while the page is open lives in
// CompanyDetailsState.
class CompanyDetails : public StatefulOf<CompanyDetails, CompanyDetailsState> {
 public:
  nlohmann::json company;  // a copy; "id", "name" and "role" are read
  // The account revision that the company record belongs to.
  int64_t revision = 0;
  std::string typeName() const override { return "CompanyDetails"; }
};

constexpr double kCompanyDetailsMaxWidth = 520;
const Color kSelected = Color::argb(0xFF4F8CFF);
const Color kGreen = Color::argb(0xFF4CAF50);
const Color kSheet = Color::argb(0xFF0B1426);

// The lambdas read the VPN state and the home hook at each call, so a build sees the current
// selection and not the one from when the seams were made.
CompanyDetailsSeams defaults() {
  return CompanyDetailsSeams{
      .activeServiceId = [] { return MyVPN::state().activeServiceId; },
      .homeSelectedServiceId = []() -> std::optional<std::string> {
        // The home hook may hold no function, and calling an empty one would fail, so that case
        // counts as nothing selected.
        const auto& selected = HomeHookSlots::instance().oskelSelectedServiceIdHook.fn;
        return selected ? selected() : std::nullopt;
      },
      .speedLimitNote =
          [](const SpeedLimitValue& limit) { return ReceivedSpeedLimitNote(limit, true); },
  };
}

// Gives a pointer into value rather than a copy, so it holds only while value lives unchanged. It
// is null for a non-object or a missing key, but a key that is present with a JSON null gives a
// non-null pointer to that null.
const nlohmann::json* companyDetailsMember(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// Follows the path one key at a time and gives empty text as soon as a step is missing. For the
// path vpn, data, service_id and a grant whose vpn is null, the first step finds the null, the
// second finds no member in it, and the result is empty.
std::string textAt(const nlohmann::json& value, std::initializer_list<const char*> path) {
  const nlohmann::json* at = &value;
  for (const char* key : path) {
    at = companyDetailsMember(*at, key);
    if (!at) return {};
  }
  return jsonText(*at);
}

// Ids are compared by their text. An empty text matches nothing, not even another empty one, so a
// record without an id is never tied to a company without one.
bool sameId(const nlohmann::json& a, const nlohmann::json& b) {
  const std::string left = jsonText(a);
  return !left.empty() && left == jsonText(b);
}

Widget sectionTitle(const std::string& text) {
  return Padding(
      EdgeInsets::only(0, 16, 0, 4),
      Text(text,
           {.style = {.size = 16.0, .weight = FontWeight::semiBold, .color = Colors::white}}));
}

// An empty title leaves its line out, as the account-changed notice does; the body is shown in
// either case.
Widget statusCard(Key key, IconData icon, const std::string& title, const std::string& body) {
  Widgets column{Icon(icon, {.size = 28, .color = app_colors::bodyText})};
  if (!title.empty()) {
    column.push_back(Text(
        title, {.style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
                .align = TextAlign::center}));
  }
  column.push_back(Text(
      body, {.style = {.size = 14.0, .color = app_colors::bodyText}, .align = TextAlign::center}));
  return Container({.key = std::move(key),
                    .padding = EdgeInsets::all(16),
                    .margin = EdgeInsets::symmetric(6, 0),
                    .decoration = BoxDecoration{.color = app_colors::raisedTint,
                                                .radius = BorderRadius::circular(16)},
                    .child = Column(std::move(column), {.spacing = 8})});
}

// A status outside these three gives no key, and the request tile then leaves out its status line
// instead of showing the raw value.
std::optional<std::string> requestStatusKey(const std::string& status) {
  if (status == "open") return "business_request_status_open";
  if (status == "in_progress") return "business_request_status_in_progress";
  if (status == "resolved") return "business_request_status_resolved";
  return std::nullopt;
}

// The two subjects that _send writes are translated; another subject is shown as it was received.
std::string requestTitle(const std::string& subject) {
  if (subject == "slow_speed") return tr("business_request_subject_slow_speed");
  if (subject == "general") return tr("business_request_subject_general");
  return subject;
}

// What a send or replies action belongs to.
struct MessageOrigin {
  NoticeStamp stamp;
};

// State that outlives its awaits with care: each coroutine here takes an Alive before waiting and
// tests it first afterwards, because members may be touched only while the state still exists.
// After that test come the account and serial checks.
class CompanyDetailsState : public State<CompanyDetails> {
 public:
  void initState() override {
    // Must come before the listeners and the first load, since _current compares against revision_
    // and _loadRequests gives up when it does not match.
    revision_ = widget().revision;
    AppActionEvents::screen("business_company");
    revisionSub_ = MyAPI::accountRevision().addListener([this] { _accountChanged(); });
    // Grants are not stored in this state, so a plain rebuild is enough to pick up a change in
    // BusinessState.
    businessSub_ = BusinessState::instance().addListener([this] {
      if (mounted()) setState();
    });
    spawn(_loadRequests(), "company requests");
  }
  void dispose() override {
    // Both listeners capture this, so they are let go here, before the state goes away.
    revisionSub_ = {};
    businessSub_ = {};
    report_.clear();
  }

  Widget build(BuildContext&) override {
    // With a stale revision neither the company's name nor the form is built, so nothing of the
    // former account stays on the page.
    if (!_current()) {
      return _frame(tr("business_company_title"),
                    {statusCard(Key("business-company-account-changed"), app_icons::syncProblem, "",
                                tr("business_error_account_changed"))});
    }
    const auto grants = _grants();
    // Having at least one grant turns the form into a speed report with a diagnostics box; without
    // one it is a general request.
    const bool reportMode = !grants.empty();
    Widgets column{sectionTitle(tr("business_company_work_vpn"))};
    for (const auto& grant : grants) column.push_back(_grantCard(grant));
    if (grants.empty()) {
      const std::string role = textAt(widget().company, {"role"});
      // Owners and admins get a different text from other members when the company has given no
      // VPN. A missing role reads as empty text and counts as a plain member.
      const bool admin = role == "owner" || role == "admin";
      column.push_back(statusCard(
          Key("business-company-no-vpn"), app_icons::hourglass, tr("business_company_no_vpn_title"),
          tr(admin ? "business_company_no_vpn_admin_body" : "business_company_no_vpn_body")));
    }
    if (!requests_.empty()) {
      column.push_back(sectionTitle(tr("business_my_requests")));
      for (const auto& request : requests_) column.push_back(_requestTile(request));
    }
    column.push_back(
        sectionTitle(tr(reportMode ? "business_report_title" : "business_request_title")));
    column.push_back(_form(reportMode));
    return _frame(_companyName(), std::move(column));
  }

 private:
  // True only for the account the page was opened under. Opened at revision 4, the page stops
  // being current when the live revision becomes 5, even if someone is signed in.
  bool _current() const {
    return mounted() && MyAPI::auth() && MyAPI::accountRevision().value() == revision_;
  }
  std::string _companyName() const { return textAt(widget().company, {"name"}); }
  const nlohmann::json& _companyId() const {
    // A static null stands for a missing id so that a reference can be returned; sameId then
    // matches no grant or request to it.
    static const nlohmann::json none;
    const nlohmann::json* id = companyDetailsMember(widget().company, "id");
    return id ? *id : none;
  }

  Widget _frame(const std::string& title, Widgets column) {
    return BusinessPageFrame(AppBarTitleText(title, Key("business-company-title")),
                             kCompanyDetailsMaxWidth, 8, std::move(column));
  }

  // Filters the shared grants down to this company and copies them, so the cards do not depend on
  // the shared list staying unchanged.
  std::vector<nlohmann::json> _grants() const {
    std::vector<nlohmann::json> out;
    for (const auto& grant : BusinessState::instance().grants) {
      const nlohmann::json* organization = companyDetailsMember(grant, "organization_id");
      if (organization && sameId(*organization, _companyId())) out.push_back(grant);
    }
    return out;
  }

  Widget _grantCard(const nlohmann::json& grant) {
    const std::string serviceId = trimText(textAt(grant, {"vpn", "data", "service_id"}));
    const std::string grantId = textAt(grant, {"id"});
    const auto& seams = companyDetailsSeams();
    // The owner is taken while the card is built and travels with its tap, so the chosen service
    // is remembered for the account the card was drawn for.
    const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
    bool selected = false;
    // Without this guard an empty service id could equal an empty id from one of the sources. The
    // card is marked if the service is active, selected on home, or chosen earlier and still
    // pending for this owner.
    if (!serviceId.empty()) {
      selected = seams.activeServiceId() == serviceId ||
                 seams.homeSelectedServiceId() == serviceId ||
                 PurchasedServiceIntent::instance().pendingFor(owner) == serviceId;
    }
    // Walks vpn, data, name with null passed along, so a gap at any level, or a null name, falls
    // back to "VPN".
    const nlohmann::json* name = companyDetailsMember(grant, "vpn");
    name = name ? companyDetailsMember(*name, "data") : nullptr;
    name = name ? companyDetailsMember(*name, "name") : nullptr;
    const std::string title = name && !name->is_null() ? jsonText(*name) : std::string("VPN");
    Widgets text{
        Text(title,
             {.key = Key("business-grant-title"),
              .style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white}}),
        Text(tr("business_vpn_from", {{"company", _companyName()}}),
             {.style = {.size = 13.0, .color = app_colors::bodyText}})};
    if (const auto limit = BusinessState::speedLimitOfGrant(grant)) {
      Widget note = seams.speedLimitNote(*limit);
      // A seam may give an empty widget for a limit, in which case no container is added.
      if (note)
        text.push_back(Container({.key = Key("business-grant-speed-limit"), .child = note}));
    }
    // The keys need an id, so the service id steps in when the grant has none: an empty grant id
    // with service "s7" gives "business-grant-card-s7".
    const std::string cardId = grantId.empty() ? serviceId : grantId;
    Widgets row{Icon(selected ? Icons::checkCircle : app_icons::business,
                     {.key = selected ? Key("business-grant-selected-" + cardId) : Key(),
                      .size = 24,
                      .color = selected ? kSelected : Colors::white}),
                Expanded(Column(std::move(text),
                                {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 4}))};
    if (!serviceId.empty())
      row.push_back(Icon(Icons::chevronRight, {.size = 22, .color = app_colors::bodyText}));
    Widget card = Container(
        {.padding = EdgeInsets::all(14),
         .decoration =
             BoxDecoration{
                 .color = app_colors::raisedTint,
                 .border = BorderSide{.width = selected ? 1.5 : 1.0,
                                      .color = selected ? kSelected : app_colors::raisedTint},
                 .radius = BorderRadius::circular(16)},
         .child = Row(std::move(row), {.spacing = 12})});
    const Key key("business-grant-card-" + cardId);
    // A grant without a service id has nothing to select, so it is a plain card with no tap and,
    // above, no chevron.
    if (serviceId.empty()) return Container({.key = key, .child = card});
    return GestureDetector({.key = key,
                            .onTap = [this, serviceId, owner] { _selectGrant(serviceId, owner); },
                            .child = card});
  }

  // Remembers the choice for its owner and returns to the first route. Remembering is spawned, not
  // awaited, so the navigation does not wait for it; a tap after an account change does nothing.
  void _selectGrant(const std::string& serviceId, const std::string& owner) {
    if (!_current()) return;
    spawn(PurchasedServiceIntent::instance().remember(serviceId, owner), "company grant intent");
    if (NavigatorState* navigator = navigatorOf(context())) navigator->popUntilFirst();
  }

  Widget _requestTile(const nlohmann::json& request) {
    const std::string id = textAt(request, {"id"});
    const auto status = requestStatusKey(textAt(request, {"data", "status"}));
    Widgets text{Text(requestTitle(textAt(request, {"data", "subject"})),
                      {.style = {.size = 15.0, .color = Colors::white}})};
    if (status) {
      text.push_back(Text(tr(*status), {.key = Key("business-request-status-" + id),
                                        .style = {.size = 13.0, .color = app_colors::bodyText}}));
    }
    // The tap holds its own copy of the request, since requests_ may be replaced or cleared while
    // the tile is still on screen.
    return GestureDetector(
        {.key = Key("business-request-" + id),
         .onTap = [this, request] { spawn(_showReplies(request), "company replies"); },
         .child = Container(
             {.padding = EdgeInsets::all(14),
              .decoration = BoxDecoration{.color = app_colors::raisedTint,
                                          .radius = BorderRadius::circular(14)},
              .child =
                  Row({Expanded(
                           Column(std::move(text),
                                  {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 2})),
                       Icon(Icons::chevronRight, {.size = 22, .color = app_colors::bodyText})})})});
  }

  // The same text controller serves both modes, so a draft survives when grants arrive or go and
  // the form changes mode.
  Widget _form(bool reportMode) {
    Widgets column{TextField({.key = Key("business-report-text"),
                              .controller = &report_,
                              .hint = tr("business_report_hint"),
                              .keyboard = KeyboardKind::multiline,
                              .action = TextInputAction::newline,
                              .maxLength = static_cast<int>(kCompanyRequestMaxLength),
                              .showCounter = true,
                              .minLines = 3,
                              .maxLines = 6})};
    if (reportMode) {
      column.push_back(Row(
          {Checkbox({.key = Key("business-report-diagnostics"),
                     .value = diagnosticsConsent_,
                     .onChanged = sending_ ? std::function<void(bool)>()
                                           : std::function<void(bool)>([this](bool on) {
                                               setState([this, on] { diagnosticsConsent_ = on; });
                                             }),
                     .label = tr("business_report_diagnostics")}),
           Expanded(Text(tr("business_report_diagnostics"),
                         {.style = {.size = 13.0, .color = Colors::white}}))},
          {.spacing = 8}));
    }
    if (message_) column.push_back(_messageText());
    column.push_back(Center(PrimaryTextButton({.key = Key("business-report-send"),
                                               .text = tr("business_report_send"),
                                               .onPressed = [this, reportMode] {
                                                 // The mode is stored before _send starts, because
                                                 // _send reads it from the member. The button stays
                                                 // pressable during a send, but the check below
                                                 // ignores the press.
                                                 reportMode_ = reportMode;
                                                 if (!sending_) spawn(_send(), "company request");
                                               }})));
    return Container(
        {.key = Key("business-report-form"),
         .padding = EdgeInsets::all(14),
         .decoration =
             BoxDecoration{.color = app_colors::raisedTint, .radius = BorderRadius::circular(16)},
         .child = Column(std::move(column),
                         {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 10})});
  }

  Widget _messageText() {
    // The serial makes the key of each failure distinct, such as "business-request-message3"; a
    // success has no origin and uses the bare key.
    const std::string key =
        "business-request-message" + (messageOrigin_ ? std::to_string(messageOrigin_->serial) : "");
    if (!messageOrigin_) {
      return BodySimpleText({.key = Key(key), .text = *message_, .color = kGreen});
    }
    const NoticeStamp stamp = *messageOrigin_;
    const Alive alive = this->alive();
    return BodySimpleText({.key = Key(key),
                           .text = *message_,
                           .color = brand::red,
                           .origin = stamp.origin,
                           .reason = std::string("business_request_action_failed"),
                           .stillShown = [this, alive, stamp]() -> std::optional<bool> {
                             // The notice can outlive this state, so alive is tested before a
                             // member is read. The answer turns false when the account changes, a
                             // newer action takes the serial, or the message is replaced.
                             return alive && _current() && messageOrigin_ &&
                                    messageOrigin_->serial == stamp.serial &&
                                    stamp.isCurrent(true, noticeSerial_);
                           }});
  }

  void _accountChanged() {
    // Raising the generation makes a load still in flight drop its reply. This and clearing the
    // draft happen even when the state is not mounted; only the rebuild needs that.
    ++requestsGeneration_;
    report_.clear();
    if (!mounted()) return;
    setState([this] {
      requests_.clear();
      diagnosticsConsent_ = false;
      sending_ = false;
      message_.reset();
      messageOrigin_.reset();
    });
  }

  // Each load takes a new generation and its reply counts only if that is still the latest: when
  // load 2 starts before load 1 answers, the answer to 1 is discarded. A failed load leaves the
  // list as it was.
  Task<void> _loadRequests() {
    if (!_current()) co_return;
    const Alive alive = this->alive();
    const int64_t generation = ++requestsGeneration_;
    Task<BusinessReply> loading = BusinessApi::businessRequest("/me/requests");
    const BusinessReply reply = co_await loading;
    if (!alive || !_current() || generation != requestsGeneration_ || !reply.isSuccess()) co_return;
    std::vector<nlohmann::json> mine;
    if (const nlohmann::json* items = companyDetailsMember(*reply.data, "items");
        items && items->is_array()) {
      for (const auto& item : *items) {
        const nlohmann::json* organization = companyDetailsMember(item, "organization_id");
        // The endpoint is asked without a company, so items of other companies are filtered out
        // here.
        if (item.is_object() && organization && sameId(*organization, _companyId()))
          mine.push_back(item);
      }
    }
    setState([&] { requests_ = std::move(mine); });
  }

  // Whether a result of the action stamped `stamp` may still be shown.
  bool _owns(const NoticeStamp& stamp) const {
    // A newer send or replies action raises noticeSerial_ and thereby takes the message place from
    // older ones.
    return _current() && stamp.origin.isCurrent() && noticeSerial_ == stamp.serial;
  }

  Task<void> _send() {
    const std::string text = trimText(report_.text());
    // Blank text after trimming is not sent, and a send already under way blocks another.
    if (!_current() || sending_ || text.empty()) co_return;
    const Alive alive = this->alive();
    // Taken before the await, so the result is judged against the account and serial at the time
    // of the press.
    const NoticeStamp stamp = NoticeStamp::take(context(), ++noticeSerial_);
    const bool reportMode = reportMode_;
    setState([this] { sending_ = true; });
    // Consent is sent as true only for a speed report; a box ticked earlier has no effect once the
    // form is in general mode.
    nlohmann::json body = {{"organization_id", _companyId()},
                           {"subject", reportMode ? "slow_speed" : "general"},
                           {"body", text},
                           {"diagnostics_consent", reportMode && diagnosticsConsent_}};
    Task<BusinessReply> sending = BusinessApi::businessRequest("/me/requests", "POST", body);
    const BusinessReply reply = co_await sending;
    if (!alive) co_return;
    if (reply.isSuccess()) {
      if (_current() && stamp.origin.isCurrent()) {
        // The draft is cleared only when this is still the newest action and the send succeeded,
        // so a failed text stays in the field for another try.
        if (noticeSerial_ == stamp.serial) {
          setState([this] {
            message_ = tr("business_report_sent");
            messageOrigin_.reset();
          });
          report_.clear();
          Task<void> reloading = _loadRequests();
          co_await reloading;
          if (!alive) co_return;
        }
      }
    } else {
      // The failure is reported even if it can no longer be shown; only the message on the page
      // depends on _owns.
      const std::string error = BusinessErrors::report(*reply.failure, "request", "company");
      if (_owns(stamp)) {
        setState([&] {
          message_ = error;
          messageOrigin_ = stamp;
        });
      }
    }
    // Depends on the account but not on the serial: if replies were opened during the send, a
    // check with _owns would leave the form locked. After a success this comes once the reload has
    // ended.
    if (_current()) setState([this] { sending_ = false; });
  }

  // Takes the request by value, because the coroutine still needs it after the await, when the
  // list it came from may have changed.
  Task<void> _showReplies(nlohmann::json request) {
    if (!_current()) co_return;
    const Alive alive = this->alive();
    const NoticeStamp stamp = NoticeStamp::take(context(), ++noticeSerial_);
    const std::string id = encodeUriSegment(textAt(request, {"id"}));
    Task<BusinessReply> loading = BusinessApi::businessRequest("/me/requests/" + id + "/comments");
    const BusinessReply reply = co_await loading;
    if (!alive) co_return;
    if (!reply.isSuccess()) {
      const std::string error = BusinessErrors::report(*reply.failure, "replies", "company");
      if (_owns(stamp)) {
        setState([&] {
          message_ = error;
          messageOrigin_ = stamp;
        });
      }
      co_return;
    }
    if (!_owns(stamp) || !mounted()) co_return;
    // The request's own text comes first and the comments follow in the order received, so key
    // "business-reply-0" is the request and "business-reply-1" the first comment.
    std::vector<std::string> bodies{textAt(request, {"data", "body"})};
    if (const nlohmann::json* items = companyDetailsMember(*reply.data, "items");
        items && items->is_array()) {
      for (const auto& item : *items) bodies.push_back(textAt(item, {"data", "body"}));
    }
    BottomSheetOptions options;
    options.name = "business-replies";
    options.style.background = kSheet;
    options.style.scrollControlled = true;
    const int64_t revision = revision_;
    // Captures copies and not this, so the sheet can be rebuilt without relying on the page's
    // state.
    options.builder = [bodies, revision](BuildContext&) {
      return ValueListenableBuilder<int64_t>(
          MyAPI::accountRevision(), [bodies, revision](BuildContext&, const int64_t& now) {
            Widgets column;
            // The sheet listens to the account revision itself; after a change it stays open but
            // its texts are gone.
            if (now == revision) {
              for (std::size_t i = 0; i < bodies.size(); ++i) {
                column.push_back(Text(bodies[i], {.key = Key("business-reply-" + std::to_string(i)),
                                                  .style = {.size = 14.0, .color = Colors::white},
                                                  .align = TextAlign::center}));
              }
            }
            return Container(
                {.key = Key("business-replies-sheet"),
                 .padding = EdgeInsets::all(20),
                 .child =
                     ScrollView({.child = Column(std::move(column),
                                                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .spacing = 14})})});
          });
    };
    Task<std::optional<std::any>> showing = showModalBottomSheet(context(), std::move(options));
    co_await showing;
  }

  // Set once in initState and not moved forward when the account changes, which is what makes
  // _current turn false.
  int64_t revision_ = 0;
  // Counts send and replies actions together; the highest value belongs to the newest one.
  int64_t noticeSerial_ = 0;
  // Set for a failure and empty for a success; _messageText picks the colour and the key from it.
  std::optional<NoticeStamp> messageOrigin_;
  int64_t requestsGeneration_ = 0;
  TextEditingController report_;
  bool diagnosticsConsent_ = false;
  bool sending_ = false;
  std::optional<std::string> message_;
  std::vector<nlohmann::json> requests_;
  bool reportMode_ = true;
  Subscription revisionSub_;
  Subscription businessSub_;
};

}  // namespace

// Built on first use and returned by reference, so an assignment through it affects every later
// build of the cards.
CompanyDetailsSeams& companyDetailsSeams() {
  static CompanyDetailsSeams seams = defaults();
  return seams;
}

void resetCompanyDetailsSeamsForTest() { companyDetailsSeams() = defaults(); }

// The revision must be the one the company was obtained under, since the page compares it with the
// live revision for as long as it is open.
Widget MakeCompanyDetails(nlohmann::json company, int64_t revision) {
  auto page = std::make_shared<CompanyDetails>();
  page->company = std::move(company);
  page->revision = revision;
  return page;
}

}  // namespace quelvo
