/*
 * Shows the invitation behind a link token and lets the user answer it, sign in or put it off.
 * Loading starts once with the first dependencies and again when the account revision or the token
 * changes; each start outdates the answers still on their way. build records the revision, token
 * and link generation it drew, and the buttons act on those recorded values. Both the card's
 * answer and "Later" end in _finish, which clears the stored link and then pops the page.
 */
#include "pages/business/business_accept_page.h"

#include "features/business/business_errors.h"
#include "features/business/business_invite_texts.h"
#include "features/business/business_links.h"
#include "features/business/notice_stamp.h"
#include "foundation/log.h"
#include "pages/business/business_error_line.h"
#include "pages/business/business_page_frame.h"
#include "pages/business/company_invitation_card.h"
#include "services/my_api/business_api.h"
#include "services/my_api/my_api.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

class BusinessAcceptPageState;

class BusinessAcceptPage : public StatefulOf<BusinessAcceptPage, BusinessAcceptPageState> {
 public:
  std::string token;
  std::string typeName() const override { return "BusinessAcceptPage"; }
};

constexpr Logger kLog("BUSINESS INVITE");
constexpr double kMaxWidth = 460;

// Every continuation after a co_await has to test the Alive copy before it touches a member,
// because the state may be gone by then.
class BusinessAcceptPageState : public State<BusinessAcceptPage> {
 public:
  void initState() override {
    AppActionEvents::screen("business_invite");
    // An account change drops the preview and asks again, since the preview was fetched for the
    // former account.
    sub_ = MyAPI::accountRevision().addListener([this] { _restart(); });
  }
  void didChangeDependencies() override {
    // This method can run more than once, so loadedOnce_ keeps later dependency changes from
    // sending the request again.
    if (loadedOnce_) return;
    loadedOnce_ = true;
    spawn(_load(), "invitation preview");
  }
  void didUpdateWidget(const BusinessAcceptPage& old) override {
    if (old.token != widget().token) _restart();
  }
  void dispose() override { sub_ = {}; }

  Widget build(BuildContext&) override {
    const auto& t = businessInviteTexts();
    // These three values freeze what the user is looking at. _finishNow passes them on, so a tap
    // can't clear a link that arrived after this build.
    builtRevision_ = MyAPI::accountRevision().value();
    builtToken_ = widget().token;
    builtGeneration_ = BusinessLinks::instance().generation();
    Widgets column;
    if (loading_) column.push_back(Center(PrimaryLoading(28, Key("business-invite-loading"))));
    if (error_ && errorStamp_) {
      column.push_back(BusinessErrorLine(*this, "business-invite-error-", *error_, *errorStamp_,
                                         &noticeSerial_, "business_invitation_preview_failed"));
    }
    // The signed-out prompt comes before the preview test, so a preview still held is not drawn
    // without an account.
    if (!MyAPI::auth()) {
      column.push_back(Text(t.signInPrompt, {.key = Key("business-invite-sign-in-prompt"),
                                             .style = {.size = 15.0, .color = Colors::white},
                                             .align = TextAlign::center}));
      column.push_back(Center(PrimaryTextButton({.key = Key("business-invite-sign-in"),
                                                 .text = t.signIn,
                                                 .onPressed = [this] { _signIn(); }})));
    } else if (preview_) {
      const std::string token = widget().token;
      const Alive alive = this->alive();
      // The key joins revision and token, so revision 4 with token "abc" gives "4:abc". After an
      // account change it is "5:abc", and the card starts with fresh state.
      column.push_back(MakeCompanyInvitationCard(
          *preview_,
          [this, alive] {
            // The card may call back after this page is gone, hence the test of alive before the
            // member call.
            if (alive) _finishNow();
          },
          Key(std::to_string(builtRevision_) + ":" + token)));
    }
    column.push_back(SizedBox(0, 20));
    column.push_back(Center(SecondaryTextButton({.key = Key("business-invite-later"),
                                                 .text = t.later,
                                                 .onPressed = [this] { _later(); }})));
    return BusinessPageFrame(AppBarTitleText(t.pageTitle), kMaxWidth, 12, std::move(column));
  }

 private:
  void _restart() {
    if (!mounted()) return;
    setState([this] {
      // Raising the serial here outdates a running request even when _load then returns early
      // because nobody is signed in.
      ++loadSerial_;
      preview_.reset();
      error_.reset();
      errorStamp_.reset();
      loading_ = false;
    });
    spawn(_load(), "invitation preview");
  }

  Task<void> _load() {
    if (!mounted() || !MyAPI::auth()) co_return;
    // The values the answer is checked against are all taken before the first co_await, while page
    // and account still match the request.
    const Alive alive = this->alive();
    const int64_t serial = ++loadSerial_;
    const int64_t revision = MyAPI::accountRevision().value();
    const NoticeStamp stamp = NoticeStamp::take(context(), ++noticeSerial_);
    const std::string token = widget().token;
    setState([this] { loading_ = true; });
    auto current = [this, alive, serial, revision] {
      // An answer counts only for the latest load and the same account. If load 2 starts while
      // load 1 waits, loadSerial_ is 2 and the answer to load 1 changes nothing. alive stands
      // first because the other tests read members.
      return alive && mounted() && loadSerial_ == serial &&
             MyAPI::accountRevision().value() == revision;
    };
    Task<BusinessReply> asking = BusinessApi::businessRequest(
        "/me/invitations/preview", "POST", nlohmann::json::object({{"token", token}}));
    const BusinessReply reply = co_await asking;
    if (reply.isSuccess()) {
      if (current()) setState([&] { preview_ = *reply.data; });
    } else {
      // The failure is reported even when the answer is outdated; only its display depends on
      // current().
      const std::string text = BusinessErrors::report(*reply.failure, "preview", "invitation");
      if (current()) {
        setState([&] {
          error_ = text;
          errorStamp_ = stamp;
        });
      }
    }
    // An outdated load must leave loading_ alone, because the flag then belongs to the newer load.
    if (current()) setState([this] { loading_ = false; });
  }

  void _signIn() { spawn(pages().open(context(), kLoginPageRoute), "invitation sign-in"); }

  void _later() {
    AppActionEvents::send("business_invitation_consent",
                          {{"accepted", false}, {"via", "invite_link"}, {"later", true}});
    _finishNow();
  }

  void _finishNow() {
    spawn(_finish(builtRevision_, builtToken_, builtGeneration_), "invitation finish");
  }

  // The parameters are the values of the build that was tapped, held by value across the wait. If
  // the account or token has changed since, the task ends without clearing anything.
  Task<void> _finish(int64_t revision, std::string token, int64_t generation) {
    auto same = [this, revision, token] {
      return mounted() && MyAPI::accountRevision().value() == revision && widget().token == token;
    };
    if (!same()) co_return;
    const Alive alive = this->alive();
    bool cleared = false;
    try {
      Task<bool> clearing = BusinessLinks::instance().clear(generation, token);
      cleared = co_await clearing;
    } catch (const std::exception& e) {
      // A failed clear leaves cleared false, so the page stays open and the user can try again.
      kLog.warn("pending invitation kept: {}", e.what());
    }
    // A newer link keeps the page open.
    if (cleared && alive && same()) MyNavigator::pop(context());
  }

  Subscription sub_;
  std::optional<nlohmann::json> preview_;
  std::optional<std::string> error_;
  std::optional<NoticeStamp> errorStamp_;
  bool loading_ = false;
  bool loadedOnce_ = false;
  // Counts loads and restarts; noticeSerial_ below counts the stamps taken for error lines.
  int64_t loadSerial_ = 0;
  int64_t noticeSerial_ = 0;
  int64_t builtRevision_ = 0;
  int64_t builtGeneration_ = 0;
  std::string builtToken_;
};

}  // namespace

Widget MakeBusinessAcceptPage(std::string token) {
  auto page = std::make_shared<BusinessAcceptPage>();
  page->token = std::move(token);
  return page;
}

}  // namespace quelvo
