/*
 * Starts a login approval for an email, shows the code that belongs to it and waits for the
 * outcome. Once a start succeeds, two timers drive the page: one polls for the status, the other
 * counts down the remaining time, and either can end the wait. The session's generation and
 * attempt tell which start a late reply or timer call belongs to, so work from before a resend is
 * dropped. The page closes with true after an approval and with false when the user turns to the
 * password or goes back.
 */
#include "pages/login_approval_wait_page.h"

#include <any>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/device_link_start.h"
#include "models/wire_name_table.h"
#include "services/my_api/link_sign_in_api.h"
#include "services/page_route_args.h"
#include "services/startup/client_identity.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/auth/device_link_poll.h"
#include "widgets/auth/device_link_tick.h"
#include "widgets/auth/login_approval_widgets.h"
#include "widgets/basic.h"
#include "widgets/primary_loading.h"
#include "widgets/route.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Each period takes 1 off the remaining time, so changing it changes the pace of the countdown.
constexpr auto kClockPeriod = std::chrono::seconds(1);
// How long the approved stage stays visible before the page closes itself.
constexpr auto kApprovedCloseDelay = std::chrono::milliseconds(900);
constexpr double kStageAreaHeight = 360;

// starting leads to waiting or failed, and waiting leads to approved, denied or expired. A resend
// takes expired or failed back to starting; denied offers none.
enum class Stage { starting, waiting, expired, denied, approved, failed };

// Listed in the order of Stage, because position is the only link between the two. The names go
// into widget keys and into the "stage" property of reported events.
constexpr MemberNames<6> kStageNames{"starting", "waiting",  "expired",
                                     "denied",   "approved", "failed"};

std::string stageName(Stage s) { return std::string(memberName(kStageNames, s, "starting")); }

class LoginApprovalWaitPageState : public State<LoginApprovalWaitPage> {
 public:
  void initState() override {
    // _start calls setState, so it is put off until the first frame is done, and that frame shows
    // the starting stage. The page may be gone by then, hence the two checks.
    addPostFrameCallback([this, alive = alive()] {
      if (alive && mounted()) spawn(_start(), "login approval start");
    });
  }

  void dispose() override {
    // Cancelling the attempt is not enough for calls already under way. Raising the generation
    // makes those that compare it return early, and _closeTimer is stopped so that it cannot pop a
    // page that has left.
    if (_session.attempt) _session.attempt->cancel();
    ++_session.generation;
    _stopTimers();
    _closeTimer.cancel();
  }

  Widget build(BuildContext& context) override {
    // An approved attempt has already been completed in _tick, so closing the page at that stage
    // must not cancel it.
    return PopScope({.onPopInvoked =
                         [this](bool didPop) {
                           // Leaving before the approval: a later approval signs nothing in.
                           if (didPop && _stage != Stage::approved && _session.attempt)
                             _session.attempt->cancel();
                         },
                     .child = ApprovalPageFrame(context, {.key = Key("login-approval-page"),
                                                          .child = _content(),
                                                          .onBack = [this] { _withPassword(); }})});
  }

 private:
  Widget _content() {
    // The stage is part of the key, so the content of one stage is not taken for an update of
    // another's.
    const Key key("login-approval-" + std::string(stageName(_stage)));
    switch (_stage) {
      case Stage::starting:
        return SizedBox(
            {.key = key, .height = kStageAreaHeight, .child = Center(PrimaryLoading(36))});
      case Stage::waiting:
        return _waiting(key);
      case Stage::expired:
        // After an expiry the password is the main choice and resending the second; the failed
        // stage offers the same two the other way round.
        return _final(
            key, app_icons::timerOff, kApprovalAccent, tr("login_approval_expired_title"),
            tr("login_approval_expired_text"), tr("login_approval_with_password"),
            [this] { _withPassword(); }, tr("login_approval_send_again"), [this] { _resend(); });
      case Stage::denied:
        // The main button opens the reset page on top of this one, while the second closes this
        // page with false.
        return _final(
            key, app_icons::block, kApprovalDanger, tr("login_approval_denied_title"),
            tr("login_approval_denied_text"), tr("login_approval_change_password"),
            [this] { _changePassword(); }, tr("login_approval_back"), [this] { _withPassword(); });
      case Stage::approved:
        return SizedBox({.key = key,
                         .height = kStageAreaHeight,
                         .child = Center(Column(
                             {ApprovalLogoMark(Icons::check, kApprovalSuccess),
                              Text(tr("login_approval_approved"),
                                   {.style = approvalText(18, {.weight = FontWeight::semiBold}),
                                    .align = TextAlign::center})},
                             {.mainAxisSize = MainAxisSize::min, .spacing = 20}))});
      case Stage::failed:
        return _final(
            key, app_icons::noNetwork, kApprovalDanger, std::nullopt, tr("login_approval_failed"),
            tr("login_approval_send_again"), [this] { _resend(); },
            tr("login_approval_with_password"), [this] { _withPassword(); });
    }
    // Each enumerator returns above, so this only gives the function a value on every path.
    return SizedBox(0, 0);
  }

  Widget _waiting(Key key) {
    // Requires a link. _start stores it in the same setState that selects the waiting stage, so
    // build does not see that stage without one.
    const DeviceLinkStart& link = *_session.link;
    const bool match = link.hasMatchCode();
    Widgets card;
    // Just one code is shown: the match code if the link has one, else the user code. The lead
    // text below depends on the same flag, so both must change together.
    if (match) {
      card.push_back(Text(tr("login_approval_match_label"),
                          {.style = approvalText(13, {.color = app_colors::dimText})}));
      card.push_back(Text(link.matchCode, {.key = Key("login-approval-match-code"),
                                           .style = approvalText(56, {.letterSpacing = 8,
                                                                      .weight = FontWeight::bold}),
                                           .align = TextAlign::center}));
      card.push_back(Text(tr("login_approval_match_hint"),
                          {.style = approvalText(13, {.color = app_colors::dimText, .height = 1.4}),
                           .align = TextAlign::center}));
    } else {
      card.push_back(Text(tr("login_approval_code_label"),
                          {.style = approvalText(13, {.color = app_colors::dimText})}));
      card.push_back(Text(link.userCode, {.key = Key("login-approval-code"),
                                          .style = approvalText(
                                              30, {.letterSpacing = 4, .weight = FontWeight::bold}),
                                          .align = TextAlign::center}));
      card.push_back(Text(tr("login_approval_code_hint"),
                          {.style = approvalText(13, {.color = app_colors::dimText, .height = 1.4}),
                           .align = TextAlign::center}));
    }
    card.push_back(
        SizedBox({.height = 1, .child = DecoratedBox({.color = Color::argb(0x1FFFFFFF)})}));
    card.push_back(
        Row({PrimaryLoading(14),
             Text(tr("login_approval_expires_in", {{"time", deviceLinkClock(_session.remaining)}}),
                  {.key = Key("login-approval-countdown"),
                   .style = approvalText(13, {.color = app_colors::dimText})})},
            {.mainAxisAlignment = MainAxisAlignment::center,
             .mainAxisSize = MainAxisSize::min,
             .spacing = 8}));
    Widget cardBox = Container(
        {.padding = EdgeInsets::all(20),
         .decoration = BoxDecoration{.color = app_colors::cardTint,
                                     .border = {.width = 1, .color = Color::argb(0x1FFFFFFF)},
                                     .radius = BorderRadius::circular(20)},
         .child = Column(std::move(card), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 12})});
    Widget notice =
        Row({Icon(app_icons::bell, {.size = 18, .color = app_colors::dimText}),
             Flexible(
                 Text(tr("login_approval_no_push"),
                      {.style = approvalText(13, {.color = app_colors::dimText, .height = 1.4})}))},
            {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 10});
    const std::string lead =
        tr(match ? "login_approval_match_wait_text" : "login_approval_wait_text",
           {{"email", widget().email}});
    return Column(
        {ApprovalLogoMark(app_icons::phoneLock, kApprovalAccent),
         Text(
             tr("login_approval_wait_title"),
             {.style = approvalText(24, {.weight = FontWeight::bold}), .align = TextAlign::center}),
         Text(lead, {.key = Key("login-approval-lead"),
                     .style = approvalText(15, {.color = app_colors::dimText, .height = 1.4}),
                     .align = TextAlign::center}),
         cardBox, notice,
         ApprovalGhostButton(
             tr("login_approval_with_password"), [this] { _withPassword(); },
             Key("login-approval-password"))},
        {.key = std::move(key),
         .crossAxisAlignment = CrossAxisAlignment::stretch,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 18});
  }

  // Common layout of the expired, denied and failed stages. Without a title, as for failed, the
  // text takes its place in larger type, 18 instead of 15. The two buttons have the same keys in
  // all three stages, although their actions differ.
  Widget _final(Key key, IconData icon, Color color, std::optional<std::string> title,
                std::string text, std::string primary, std::function<void()> onPrimary,
                std::string secondary, std::function<void()> onSecondary) {
    Widgets children{ApprovalLogoMark(icon, color)};
    if (title) {
      children.push_back(Text(*title, {.key = Key("login-approval-final-title"),
                                       .style = approvalText(24, {.weight = FontWeight::bold}),
                                       .align = TextAlign::center}));
      children.push_back(
          Text(std::move(text),
               {.style = approvalText(15, {.color = app_colors::dimText, .height = 1.4}),
                .align = TextAlign::center}));
    } else {
      children.push_back(
          Text(std::move(text),
               {.style = approvalText(18, {.height = 1.4, .weight = FontWeight::medium}),
                .align = TextAlign::center}));
    }
    children.push_back(SizedBox(0, 8));
    children.push_back(ApprovalPrimaryButton(std::move(primary), std::move(onPrimary),
                                             Key("login-approval-primary")));
    children.push_back(ApprovalGhostButton(std::move(secondary), std::move(onSecondary),
                                           Key("login-approval-secondary")));
    return Column(std::move(children), {.key = std::move(key),
                                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min,
                                        .spacing = 16});
  }

  // Runs one attempt from request to running timers, both for the first start and for a resend.
  Task<void> _start() {
    if (!mounted()) co_return;
    const int64_t generation = _session.restart();
    // Copied because a resend can replace the session's attempt while this coroutine is suspended.
    // Together with the generation, the copy shows after the await whether this start is still the
    // current one.
    const AuthenticationAttemptPtr attempt = _session.attempt;
    // Timers of an earlier run must not tick into the new one.
    _stopTimers();
    setState([this] { _stage = Stage::starting; });
    std::string secret = newDeviceLinkSecret();
    const Alive alive = this->alive();
    Task<std::optional<DeviceLinkStart>> starting = LinkSignInApi::startLoginApproval(
        attempt, ClientIdentity::deviceLabel(), widget().email, secret);
    std::optional<DeviceLinkStart> link = co_await starting;
    // The order matters: alive is held by the coroutine itself and can be read after the state is
    // gone, whereas mounted() and _session need the state to exist.
    if (!alive || !mounted() || !_session.current(generation, attempt)) co_return;
    // No timer is running at this point, so a failed start stays on its stage until the user acts.
    if (!link) {
      setState([this] { _stage = Stage::failed; });
      co_return;
    }
    // The interval here and the lifetime below are read before link is moved into the session;
    // after the move its contents can no longer be relied on.
    const auto interval = link->interval;
    setState([&] {
      _session.secret = std::move(secret);
      _session.remaining = link->expiresIn.count();
      _session.link = std::move(link);
      _stage = Stage::waiting;
    });
    _report("login_approval_wait_shown");
    // The link dictates the polling pace. Both timers carry the generation of this start, so a
    // call that slips past a restart can be told apart.
    _pollTimer = scheduler().periodic(interval, [this, alive, generation] {
      if (alive) spawn(_tick(generation), "login approval poll");
    });
    _clockTimer = scheduler().periodic(kClockPeriod, [this, alive, generation] {
      if (alive) _countDown(generation);
    });
  }

  // Ends the wait by the local clock, without needing a poll to report the expiry. With 2 left,
  // one call shows 1 and the next sets 0 and expires, so the count does not go below zero.
  void _countDown(int64_t generation) {
    if (!mounted() || generation != _session.generation) return;
    if (_session.remaining > 1) {
      setState([this] { --_session.remaining; });
      return;
    }
    _stopTimers();
    // The local clock has given up on this attempt, so it is cancelled before the expired stage is
    // shown.
    if (_session.attempt) _session.attempt->cancel();
    setState([this] {
      _session.remaining = 0;
      _stage = Stage::expired;
    });
    _report("login_approval_expired_shown");
  }

  // Makes one poll and applies its answer. Nothing is checked again after the await, so this
  // relies on pollDeviceLinkTick giving an empty answer once the page or the generation is no
  // longer current.
  Task<void> _tick(int64_t generation) {
    const Alive alive = this->alive();
    Task<std::optional<DeviceLinkTickAnswer>> polling =
        pollDeviceLinkTick(*this, _session, generation);
    const std::optional<DeviceLinkTickAnswer> answer = co_await polling;
    if (!answer) co_return;
    // A status other than the three below changes nothing: the timers keep running and the next
    // tick asks again.
    const std::string& status = answer->status;
    if (status == "approved") {
      // Completed before the page can close, since leaving cancels an attempt that is not yet
      // approved. The raised generation then shuts out polls still under way, so that a second
      // answer cannot replace the approved stage.
      answer->attempt->complete();
      _stopTimers();
      ++_session.generation;
      setState([this] { _stage = Stage::approved; });
      _report("login_approval_approved_shown");
      // The true result tells the opener that the approval came through. The timer is a member so
      // that dispose can stop it if the user leaves sooner.
      _closeTimer = scheduler().after(kApprovedCloseDelay, [this, alive] {
        if (alive && mounted()) MyNavigator::pop(context(), std::any(true));
      });
    } else if (status == "denied") {
      _stopTimers();
      setState([this] { _stage = Stage::denied; });
      _report("login_approval_denied_shown");
    } else if (status == "expired") {
      _stopTimers();
      setState([this] { _stage = Stage::expired; });
      _report("login_approval_expired_shown");
    }
  }

  // Also serves the back button and the denied stage's second button, so the reported stage tells
  // from where the user left. The false result tells the opener that no approval was given.
  void _withPassword() {
    _report("login_approval_password_fallback", {{"stage", stageName(_stage)}});
    MyNavigator::pop(context(), std::any(false));
  }

  void _resend() {
    // Reported before _start, which sets the stage to starting and would hide the one the user
    // resent from.
    _report("login_approval_resend", {{"stage", stageName(_stage)}});
    spawn(_start(), "login approval start");
  }

  void _changePassword() { spawn(pages().open(context(), kResetPasswordRoute), "reset page"); }

  void _report(const std::string& name,
               AppActionEvents::Props properties = AppActionEvents::Props::object()) {
    AppActionEvents::send(name, std::move(properties), /*anywhere=*/true);
  }

  // _closeTimer is left out on purpose of order: _tick calls this on approval and sets that timer
  // afterwards, and only dispose stops it.
  void _stopTimers() {
    _pollTimer.cancel();
    _clockTimer.cancel();
  }

  // Changed only inside setState, so that each change leads to a rebuild.
  Stage _stage = Stage::starting;
  ScopedTimer _pollTimer;
  ScopedTimer _clockTimer;
  ScopedTimer _closeTimer;
  // Holds the state of the current attempt. _start fills it, the countdown lowers its remaining
  // time, and each poll is handed the same object.
  DeviceLinkSession _session;
};

}  // namespace

std::unique_ptr<StateBase> LoginApprovalWaitPage::createState() const {
  return std::make_unique<LoginApprovalWaitPageState>();
}

std::string LoginApprovalWaitPage::_newSecret() { return newDeviceLinkSecret(); }

std::string LoginApprovalWaitPage::_clock(int64_t remaining) { return deviceLinkClock(remaining); }

// The email is set before the widget is handed out, because the state reads it on its first start
// and again on a resend.
Widget MakeLoginApprovalWaitPage(std::string email) {
  auto w = std::make_shared<LoginApprovalWaitPage>();
  w->email = std::move(email);
  return w;
}

}  // namespace quelvo
