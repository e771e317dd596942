/*
 * Signs a device in through a link that another device approves. _start is the centre: it cancels
 * the previous attempt, asks for a link, shows it and sets the timers that poll, renew and, on the
 * page layout, count down. Each start raises _generation, and a reply or callback bound to an
 * older number is dropped, so it cannot overwrite a newer link. The build side reads _stage, _link
 * and _remaining, which change inside setState. An approval ends in onSignedIn, a denial or a
 * failed start in a retry button, and an expiry in another _start.
 */
#include "widgets/tv/tv_qr_sign_in.h"

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/device_link_start.h"
#include "services/my_api/link_sign_in_api.h"
#include "widgets/app_colors.h"
#include "widgets/auth/device_link_poll.h"
#include "widgets/auth/login_approval_widgets.h"
#include "widgets/auth/qr_code_view.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/primary_loading.h"
#include "widgets/route.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class TvQrSignInState;

class TvQrSignIn : public StatefulOf<TvQrSignIn, TvQrSignInState> {
 public:
  std::function<void()> onSignedIn;  // once, after the session was adopted
  std::string deviceName;
  QrSignInLayout layout = QrSignInLayout::page;
  // The host raises it after a sign-in of its own ended without a session: a link whose attempt
  // went stale then is started anew.
  int renewal = 0;
  std::string typeName() const override { return "TvQrSignIn"; }
};

// _remaining drops by one per period, so the two must agree: with a life of 120, the countdown
// starts at 120 and stands at 119 one second later.
constexpr auto kClockPeriod = std::chrono::seconds(1);
constexpr double kTvQrSize = 188;
constexpr double kPageQrSize = 200;
constexpr double kTvCardMaxWidth = 720;
constexpr double kTvSideBySideWidth = 480;
constexpr double kTvLoadingHeight = 200;
constexpr double kPageLoadingHeight = 300;
const Color kTvQrCardBorder = Color::argb(0x1FFFFFFF);

// showing is entered only in the setState that also fills _link, which is why the drawing helpers
// may read _link without testing it. denied and failed wait for the retry button.
enum class Stage { loading, showing, denied, failed };

class TvQrSignInState : public State<TvQrSignIn> {
 public:
  void initState() override {
    // The start is put off until after the first frame, by which time the state may be gone, so
    // alive is tested before any member is touched.
    addPostFrameCallback([this, alive = alive()] {
      if (alive && mounted()) spawn(_start(), "qr sign-in start");
    });
  }

  void didUpdateWidget(const TvQrSignIn& old) override {
    // Renewed only when the link's attempt went stale; a current link stays on screen.
    if (widget().renewal == old.renewal) return;
    addPostFrameCallback([this, alive = alive()] {
      // Tested when the callback runs, not when it was queued, so an attempt begun in between
      // counts as current and is kept.
      if (!alive || !mounted() || (_attempt && _attempt->isCurrent())) return;
      if (_stage == Stage::loading || _stage == Stage::showing)
        spawn(_start(), "qr sign-in renewal");
    });
  }

  void dispose() override {
    if (_attempt) _attempt->cancel();
    ++_generation;
    _cancelTimers();
  }

  Widget build(BuildContext&) override {
    const bool tv = widget().layout == QrSignInLayout::tv;
    Widget content = _stageContent(tv);
    Widget card;
    if (tv) {
      Widget header = Row(
          {Icon(Icons::qrCode, {.size = 28, .color = kApprovalAccent}),
           Flexible(Column(
               {Text(tr("tv_qr_title"), {.style = approvalText(20, {.weight = FontWeight::bold})}),
                Text(tr("tv_qr_subtitle"),
                     {.style = approvalText(14, {.color = app_colors::dimText})})},
               {.crossAxisAlignment = CrossAxisAlignment::start,
                .mainAxisSize = MainAxisSize::min,
                .spacing = 4}))},
          {.spacing = 14});
      card = Container(
          {.key = Key("tv-qr-sign-in"),
           .maxWidth = kTvCardMaxWidth,
           .padding = EdgeInsets::all(24),
           .decoration = _cardDecoration(),
           .child = Column({header, content}, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 20})});
    } else {
      card = Container({.key = Key("qr-sign-in-page-card"),
                        .padding = EdgeInsets::all(20),
                        .decoration = _cardDecoration(),
                        .child = content});
    }
    return PopScope({.onPopInvoked =
                         [this](bool didPop) {
                           // A completed pop gives up the attempt at once; a pop that did not
                           // happen leaves the link usable.
                           if (didPop && _attempt) _attempt->cancel();
                         },
                     .child = card});
  }

 private:
  static BoxDecoration _cardDecoration() {
    return BoxDecoration{.color = app_colors::cardTint,
                         .border = {.width = 1, .color = kTvQrCardBorder},
                         .radius = BorderRadius::circular(20)};
  }

  Widget _stageContent(bool tv) {
    switch (_stage) {
      case Stage::loading:
        return SizedBox({.height = tv ? kTvLoadingHeight : kPageLoadingHeight,
                         .child = Center(PrimaryLoading(32))});
      case Stage::showing:
        return tv ? _tvShowing() : _pageShowing();
      case Stage::denied:
        return _retry(tr("tv_qr_denied"));
      case Stage::failed:
        return _retry(tr("tv_qr_failed"));
    }
    return SizedBox(0, 0);
  }

  // Needs _link to be set. The white box keeps a light margin round the code on the dark card,
  // which scanners rely on; with 6 on each side, the TV code of 188 takes 200 in all.
  Widget _qr(double size) {
    return Container(
        {.padding = EdgeInsets::all(6),
         .decoration = BoxDecoration{.color = Colors::white, .radius = BorderRadius::circular(12)},
         .child = QrCodeView(_link->verifyUrl, size, Key("tv-qr-code"))});
  }

  Widget _userCode(double size) {
    return Text(_link->userCode,
                {.key = Key("tv-qr-user-code"),
                 .style = approvalText(size, {.letterSpacing = 4, .weight = FontWeight::bold}),
                 .align = TextAlign::center});
  }

  static Widget _waitingLine(const std::string& text) {
    return Row({PrimaryLoading(14),
                Text(text, {.style = approvalText(13, {.color = app_colors::dimText})})},
               {.mainAxisAlignment = MainAxisAlignment::center,
                .mainAxisSize = MainAxisSize::min,
                .spacing = 8});
  }

  static Widget _step(const std::string& number, const std::string& text) {
    Widget badge = Container(
        {.width = 28,
         .height = 28,
         .decoration = BoxDecoration{.color = kApprovalAccent.withAlpha(0.2), .circle = true},
         .alignment = Alignment::center(),
         .child = Text(number, {.style = approvalText(14, {.weight = FontWeight::bold})})});
    return Row({badge, Flexible(Text(text, {.style = approvalText(15, {.height = 1.4})}))},
               {.spacing = 12});
  }

  // Has no countdown, unlike _pageShowing, which is why _start sets no clock timer for the TV
  // layout.
  Widget _tvShowing() {
    Widget steps = Column({_step("1", tr("tv_qr_step_scan")), _step("2", tr("tv_qr_step_confirm"))},
                          {.crossAxisAlignment = CrossAxisAlignment::start,
                           .mainAxisSize = MainAxisSize::min,
                           .spacing = 16});
    Widget codeBox = Container({.padding = EdgeInsets::symmetric(20, 12),
                                .decoration = BoxDecoration{.color = Color::argb(0x1FFFFFFF),
                                                            .radius = BorderRadius::circular(14)},
                                .child = _userCode(30)});
    // steps is captured by value because the builder runs at layout, after this method has
    // returned.
    Widget codeAndSteps = LayoutBuilder([this, steps](BuildContext&, const Constraints& c) {
      // Beside the code when there is room for both, else under it.
      if (c.maxWidth >= kTvSideBySideWidth)
        return Row({_qr(kTvQrSize), Expanded(steps)}, {.spacing = 24});
      return Column({_qr(kTvQrSize), steps}, {.mainAxisSize = MainAxisSize::min, .spacing = 16});
    });
    return Column(
        {codeAndSteps,
         Text(tr("tv_qr_or_code"), {.style = approvalText(14, {.color = app_colors::dimText})}),
         Center(codeBox), _waitingLine(tr("tv_qr_waiting"))},
        {.crossAxisAlignment = CrossAxisAlignment::center,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 14});
  }

  Widget _pageShowing() {
    return Column({_qr(kPageQrSize), _userCode(28),
                   Text(tr("login_qr_expires_in", {{"time", deviceLinkClock(_remaining)}}),
                        {.key = Key("qr-sign-in-countdown"),
                         .style = approvalText(13, {.color = app_colors::dimText})}),
                   _waitingLine(tr("login_qr_waiting"))},
                  {.crossAxisAlignment = CrossAxisAlignment::center,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 14});
  }

  Widget _retry(const std::string& text) {
    // Passes no expected attempt, so the button starts a new link whatever became of the old
    // attempt. Autofocus makes it usable at once with a remote control.
    Widget button = ApprovalGhostButton(
        tr("tv_qr_new_code"), [this] { spawn(_start(), "qr sign-in new code"); },
        Key("tv-qr-retry"), /*autofocus=*/true, Icons::refresh);
    return Column(
        {Text(text, {.style = approvalText(16, {.height = 1.4}), .align = TextAlign::center}),
         button},
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 14});
  }

  // Automatic renewals pass the attempt they were set up for; if it has been replaced or is no
  // longer current, they end here and leave the newer link alone. Starts by the user or the host
  // pass nothing and go ahead. For example, when both the expiry timer and an "expired" status ask
  // for a renewal, the first replaces _attempt and the second returns.
  Task<void> _start(AuthenticationAttemptPtr expectedAttempt = nullptr) {
    if (!mounted()) co_return;
    if (expectedAttempt && (expectedAttempt != _attempt || !expectedAttempt->isCurrent()))
      co_return;
    if (_attempt) _attempt->cancel();
    _attempt = MyAPI::beginAuthenticationAttempt();
    const AuthenticationAttemptPtr attempt = _attempt;
    const int64_t generation = ++_generation;
    _cancelTimers();
    setState([this] { _stage = Stage::loading; });
    // Stays local until the link arrives, so that _secret and _link are replaced together and
    // belong to the same request.
    std::string secret = newDeviceLinkSecret();
    const Alive alive = this->alive();
    Task<std::optional<DeviceLinkStart>> starting =
        LinkSignInApi::startDeviceLink(attempt, widget().deviceName, secret);
    std::optional<DeviceLinkStart> link = co_await starting;
    // The wait may have outlasted the widget, this start or the attempt itself. alive comes first,
    // since the other tests read members of this object.
    if (!alive || !mounted() || generation != _generation || !attempt->isCurrent()) co_return;
    if (!link) {
      setState([this] { _stage = Stage::failed; });
      co_return;
    }
    // Both are read before the setState below moves link away; the timers further down still need
    // them.
    const auto interval = link->interval;
    const auto life = link->expiresIn;
    setState([&] {
      _secret = std::move(secret);
      _remaining = life.count();
      _link = std::move(link);
      _stage = Stage::showing;
    });
    if (widget().layout == QrSignInLayout::page) {
      _clockTimer = scheduler().periodic(kClockPeriod, [this, alive, generation] {
        // Stops at zero, so the countdown does not go negative while a renewal is on its way.
        if (alive && generation == _generation && _remaining > 0)
          setState([this] { --_remaining; });
      });
    }
    // The pace comes with the link. The generation is bound here so that a tick of this timer can
    // be told from those of a later link.
    _pollTimer = scheduler().periodic(interval, [this, alive, generation] {
      if (alive) spawn(_tick(generation), "qr sign-in poll");
    });
    _expiryTimer = scheduler().after(life, [this, alive, generation, attempt] {
      if (alive && generation == _generation) spawn(_start(attempt), "qr sign-in renewal");
    });
  }

  Task<void> _tick(int64_t generation) {
    const AuthenticationAttemptPtr attempt = _attempt;
    Task<std::optional<std::string>> polling = _poll.tick(
        generation, _generation, alive(), [this] { return mounted(); }, attempt, _link, _secret);
    const std::optional<std::string> status = co_await polling;
    if (!status) co_return;
    if (*status == "approved") {
      // The attempt is completed and polling stopped before the host is told, since onSignedIn may
      // remove this widget. Raising the generation makes ticks still under way stale, and it also
      // halts the countdown, whose callback compares it.
      attempt->complete();
      _pollTimer.cancel();
      _expiryTimer.cancel();
      ++_generation;
      if (widget().onSignedIn) widget().onSignedIn();
    } else if (*status == "denied") {
      // Without this the expiry timer could replace the denial with a fresh code.
      _cancelTimers();
      setState([this] { _stage = Stage::denied; });
    } else if (*status == "expired") {
      spawn(_start(attempt), "qr sign-in renewal");
    }
  }

  void _cancelTimers() {
    _pollTimer.cancel();
    _expiryTimer.cancel();
    _clockTimer.cancel();
  }

  Stage _stage = Stage::loading;
  std::optional<DeviceLinkStart> _link;
  std::string _secret;
  ScopedTimer _pollTimer;
  ScopedTimer _expiryTimer;
  ScopedTimer _clockTimer;
  int64_t _remaining = 0;
  DeviceLinkPoll _poll;
  // Raised by a _start that gets past its guards, by dispose and by an approval. If a link was
  // started as 3, its renewal makes this 4, and a clock callback bound to 3 changes nothing more.
  int64_t _generation = 0;
  AuthenticationAttemptPtr _attempt;
};

}  // namespace

Widget MakeTvQrSignIn(std::function<void()> onSignedIn, std::string deviceName,
                      QrSignInLayout layout, int renewal) {
  auto w = std::make_shared<TvQrSignIn>();
  w->onSignedIn = std::move(onSignedIn);
  w->deviceName = std::move(deviceName);
  w->layout = layout;
  w->renewal = renewal;
  return w;
}

}  // namespace quelvo
