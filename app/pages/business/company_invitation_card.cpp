/*
 * Shows one pending invitation as a card with two buttons and runs what each starts. Accepting
 * asks for consent in a dialog and then posts the claim, while declining posts at once; both end
 * in _run, which refreshes the business state before it calls onDone. The card remembers the
 * account revision from initState and checks it again after each wait, so an answer meant for one
 * account is not applied under another. busy_ is shared by the dialog and the requests, so the two
 * buttons cannot overlap.
 */
#include "pages/business/company_invitation_card.h"

#include "features/business/business_errors.h"
#include "features/business/business_invite_texts.h"
#include "features/business/business_state.h"
#include "features/business/notice_stamp.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "pages/business/business_dialog_card.h"
#include "pages/business/business_error_line.h"
#include "services/my_api/business_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/uri_component.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

class CompanyInvitationCardState;

class CompanyInvitationCard : public StatefulOf<CompanyInvitationCard, CompanyInvitationCardState> {
 public:
  nlohmann::json invitation;
  // May be empty. It runs after a successful request and refresh, and only if the card is still
  // there for the same account.
  std::function<void()> onDone;
  std::string typeName() const override { return "CompanyInvitationCard"; }
};

constexpr Logger kCompanyInvitationCardLog("BUSINESS INVITE");

// The id stays raw JSON, so the claim sends it with the type it arrived in. A record that is no
// object, or has no id, gives JSON null.
nlohmann::json idOf(const nlohmann::json& invitation) {
  if (!invitation.is_object()) return nullptr;
  const auto id = invitation.find("id");
  return id != invitation.end() ? *id : nlohmann::json();
}

Widget dialogButton(const char* key, const char* label, bool primary, std::function<void()> tap) {
  ButtonOptions o{.key = Key(key), .label = label, .onPressed = std::move(tap)};
  return primary ? FilledButton(std::move(o)) : TextButton(std::move(o));
}

class CompanyInvitationCardState : public State<CompanyInvitationCard> {
 public:
  void initState() override {
    revision_ = MyAPI::accountRevision().value();
    // The listener holds a bare this, so its subscription is kept in sub_ and replaced by an empty
    // one in dispose.
    sub_ = MyAPI::accountRevision().addListener([this] { _accountChanged(); });
  }
  void dispose() override { sub_ = {}; }

  Widget build(BuildContext&) override {
    // _accountChanged only triggers the rebuild; this check is what empties the card.
    if (!_current()) return SizedBox(0, 0);
    const auto& t = businessInviteTexts();
    Widgets column{Row({Icon(app_icons::business, {.size = 22, .color = Colors::white}),
                        Expanded(Text(t.invitationTo + invitationCompanyName(widget().invitation),
                                      {.key = Key("business-invitation-title"),
                                       .style = {.size = 17.0,
                                                 .weight = FontWeight::semiBold,
                                                 .color = Colors::white}}))},
                       {.spacing = 10}),
                   Text(t.personalStays, {.style = {.size = 14.0, .color = app_colors::bodyText}})};
    if (error_ && errorStamp_) {
      column.push_back(BusinessErrorLine(*this, "business-invitation-error-", *error_, *errorStamp_,
                                         &noticeSerial_, "business_invitation_action_failed",
                                         TextAlign::start));
    }
    // An empty handler stands for a disabled button while busy_ is set. _accept and _run test
    // busy_ again, for a tap that comes before the rebuild.
    column.push_back(Row(
        {Expanded(
             FilledButton({.key = Key("business-invitation-accept"),
                           .label = t.accept,
                           .onPressed = busy_ ? std::function<void()>()
                                              : std::function<void()>([this] { _accept(); })})),
         Expanded(
             OutlinedButton({.key = Key("business-invitation-decline"),
                             .label = t.decline,
                             .onPressed = busy_ ? std::function<void()>()
                                                : std::function<void()>([this] { _decline(); })}))},
        {.spacing = 12}));
    return Container(
        {.key = Key("business-invitation-card"),
         .padding = EdgeInsets::all(16),
         .margin = EdgeInsets::symmetric(8, 0),
         .decoration =
             BoxDecoration{.color = app_colors::raisedTint, .radius = BorderRadius::circular(16)},
         .child = Column(std::move(column),
                         {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 12})});
  }

 private:
  // Reads members, so code that resumes after a co_await must test its Alive copy first and call
  // this second.
  bool _current() const {
    return mounted() && MyAPI::auth() && MyAPI::accountRevision().value() == revision_;
  }

  // revision_ is deliberately not moved to the new value, so the card does not carry over to the
  // next account. A request already under way is not cancelled; its result is dropped at the next
  // _current check.
  void _accountChanged() {
    if (!mounted()) return;
    setState([this] {
      error_.reset();
      errorStamp_.reset();
      busy_ = false;
    });
  }

  // Needs no consent and no checks of its own, as _run makes them. The id becomes part of the path
  // here, so it is encoded as a segment, whereas the claim carries it in the body.
  void _decline() {
    const std::string id = encodeUriSegment(jsonText(idOf(widget().invitation)));
    spawn(_run("/me/invitations/" + id + "/decline", nlohmann::json::object(), "decline",
               std::nullopt),
          "invitation decline");
  }

  void _accept() {
    if (!_current() || busy_) return;
    // The stamp and the id are taken before the dialog opens, so both describe the moment of the
    // tap.
    const NoticeStamp at = NoticeStamp::take(context(), 0);
    const nlohmann::json id = idOf(widget().invitation);
    setState([this] { busy_ = true; });
    spawn(_consent(at, id), "invitation consent");
  }

  Task<void> _consent(NoticeStamp at, nlohmann::json id) {
    const Alive alive = this->alive();
    Task<bool> asking = showCompanyConsentDialog(context(), revision_);
    const bool yes = co_await asking;
    if (!alive || !_current()) co_return;
    // _run returns at once while busy_ is set, so the flag held during the dialog must be cleared
    // first or the claim would never be sent.
    setState([this] { busy_ = false; });
    // Sent for a refusal as well as for a consent.
    AppActionEvents::send("business_invitation_consent",
                          {{"accepted", yes}, {"via", "business_page"}});
    // The widget may hold another invitation by now. If the dialog was opened for id 7 and the
    // card now shows id 8, the consent is not used and nothing is sent.
    if (!yes || idOf(widget().invitation) != id) co_return;
    nlohmann::json body = {{"invitation_id", id}, {"consent", true}};
    Task<void> running = _run("/me/invitations/claim", std::move(body), "accept", at);
    co_await running;
  }

  // The join or decline request, then the refresh that drops the invitation, then onDone.
  Task<void> _run(std::string path, nlohmann::json body, std::string action,
                  std::optional<NoticeStamp> given) {
    if (!_current() || busy_) co_return;
    const Alive alive = this->alive();
    // An accept brings the stamp from before its dialog; a decline takes one here.
    NoticeStamp stamp = given ? *given : NoticeStamp::take(context(), 0);
    // Each run takes the next number, 1 for the first. The error line gets this stamp together
    // with the address of the running counter.
    stamp.serial = ++noticeSerial_;
    setState([this] { busy_ = true; });
    Task<BusinessReply> sending = BusinessApi::businessRequest(path, "POST", std::move(body));
    const BusinessReply reply = co_await sending;
    if (!alive || !_current()) co_return;
    if (reply.isSuccess()) {
      Task<void> refreshing = BusinessState::instance().refreshAfterChange();
      co_await refreshing;
      // The refresh can remove this very card, in which case the log line and onDone are skipped.
      if (!alive || !_current()) co_return;
      kCompanyInvitationCardLog.info("invitation {}", action);
      if (widget().onDone) widget().onDone();
    } else {
      // Relies on every unsuccessful reply carrying a failure.
      const std::string text = BusinessErrors::report(*reply.failure, action, "invitation");
      setState([&] {
        error_ = text;
        errorStamp_ = stamp;
      });
    }
    // onDone may have removed the card, so alive is tested once more before the buttons are
    // enabled again.
    if (alive && _current()) setState([this] { busy_ = false; });
  }

  int64_t revision_ = 0;
  int64_t noticeSerial_ = 0;
  // Set and cleared together with error_; build shows the error only when both are present.
  std::optional<NoticeStamp> errorStamp_;
  bool busy_ = false;
  std::optional<std::string> error_;
  Subscription sub_;
};

// Listens to the revision itself, so a dialog that is already open turns into the notice when the
// account changes. Only the join button answers true; the notice's button and cancel both answer
// false.
Widget consentCard(int64_t revision, NavigatorState* navigator) {
  return ValueListenableBuilder<int64_t>(MyAPI::accountRevision(), [revision, navigator](
                                                                       BuildContext&,
                                                                       const int64_t& now) {
    const auto& t = businessInviteTexts();
    auto answer = [navigator](bool yes) {
      if (navigator) navigator->pop(std::any(yes));
    };
    Widgets column;
    if (now != revision) {
      column = {Text(t.accountChanged, {.key = Key("business-consent-account-changed"),
                                        .style = {.size = 15.0, .color = Colors::white}}),
                dialogButton("business-consent-ok", t.ok, true, [answer] { answer(false); })};
    } else {
      column = {
          Text(t.workAccess,
               {.style = {.size = 20.0, .weight = FontWeight::semiBold, .color = Colors::white}}),
          Text(t.consent, {.key = Key("business-consent-text"),
                           .style = {.size = 14.0, .color = app_colors::bodyText, .height = 1.4}}),
          Row({Expanded(dialogButton("business-consent-cancel", t.cancel, false,
                                     [answer] { answer(false); })),
               Expanded(dialogButton("business-consent-join", t.join, true,
                                     [answer] { answer(true); }))},
              {.spacing = 12})};
    }
    return BusinessDialogCard(Key("business-consent-dialog"), 14, std::move(column));
  });
}

}  // namespace

// {"data": {"company_name": "North"}} gives "North". A missing or non-object data, or a name that
// is not a string, gives an empty string, and the card title is then just its fixed text.
std::string invitationCompanyName(const nlohmann::json& invitation) {
  if (!invitation.is_object()) return {};
  const auto data = invitation.find("data");
  if (data == invitation.end() || !data->is_object()) return {};
  const auto name = data->find("company_name");
  return name != data->end() && name->is_string() ? name->get<std::string>() : std::string();
}

// The caller passes the revision it started from, so a change that happened before the dialog was
// built is noticed too. A dialog closed without an answer counts as a refusal.
Task<bool> showCompanyConsentDialog(BuildContext& context, int64_t revision) {
  DialogOptions options;
  options.name = "business-consent";
  options.barrierDismissible = false;
  options.builder = [revision](BuildContext& c) { return consentCard(revision, navigatorOf(c)); };
  Task<std::optional<bool>> shown = showDialog<bool>(context, std::move(options));
  const std::optional<bool> answer = co_await shown;
  co_return answer.value_or(false);
}

Widget MakeCompanyInvitationCard(nlohmann::json invitation, std::function<void()> onDone, Key key) {
  auto card = std::make_shared<CompanyInvitationCard>();
  card->key = std::move(key);
  card->invitation = std::move(invitation);
  card->onDone = std::move(onDone);
  return card;
}

}  // namespace quelvo
