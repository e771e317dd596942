/*
 * Draws the fixer's page from its controller and turns taps into controller calls or navigation.
 * The free functions map a phase and state to a body key, a progress value, a text or a label, and
 * hold no state of their own. The page state listens to the controller and to the Happ switch and
 * rebuilds on either; it keeps only view flags such as whether the steps are unfolded. Closing the
 * page starts giving the VPN back, reports the closing unless the controller was carried on, and
 * disposes the controller.
 */
#include "features/autofix/autofix_page.h"

#include <algorithm>

#include "features/autofix/autofix_progress_views.h"
#include "features/autofix/autofix_texts.h"
#include "foundation/cancellation.h"
#include "localization/translations.h"
#include "pages/happ/happ_connect_page.h"
#include "pages/settings/settings_seams.h"
#include "services/happ_connect_policy.h"
#include "utils/my_navigator.h"
#include "widgets/animated_switcher.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/notice_impression.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"

namespace quelvo {

namespace {

// The Happ page's route (kHappConnectPageRoute, named here to keep the settings hub out).

const char* const kAutofixPageRussianCities[] = {"moscow", "spb", "kazan", "novosibirsk",
                                                 "ekaterinburg"};

// Used only for the notice impression: a phase not named here, including a new one, is reported as
// "info".
std::string autofixPageSeverity(AutofixPhase phase) {
  switch (phase) {
    case AutofixPhase::failed:
    case AutofixPhase::notHelped:
      return "error";
    case AutofixPhase::noInternet:
    case AutofixPhase::tunnelStuck:
    case AutofixPhase::noSolution:
    case AutofixPhase::unconfirmed:
      return "warning";
    default:
      return "info";
  }
}

// Hands the VPN back, then leaves for the check while the page is still there.
Task<void> autofixPageLeaveForCheck(AutofixPageState* page, Alive alive,
                                    AutofixControllerPtr controller) {
  // The restore is awaited before the page closes, so the check starts with the VPN handed back.
  // If the restore fails the user still gets to the check.
  try {
    auto restoring = controller->restoreIfNeeded();
    co_await restoring;
  } catch (...) {
    rethrowIfCancelled();
  }
  // The page may have gone during the await. alive is tested first because page is a plain pointer
  // that must not be touched once the state is destroyed.
  if (!alive || !page->mounted()) co_return;
  // Copied before the pop, which can take the page and its arguments with it.
  auto open = page->widget().args.openConnectionCheck;
  MyNavigator::pop(page->context());
  if (open) open();
}

}  // namespace

// Idle counts as checking because the page starts an idle controller as soon as it opens.
bool autofixCheckingPhase(AutofixPhase phase) {
  return phase == AutofixPhase::idle || phase == AutofixPhase::preparing ||
         phase == AutofixPhase::starting || phase == AutofixPhase::checking;
}

// The key identifies the body for the animated switcher. Phases that share one, such as ready,
// applying and reconnecting, update the same body in place; a new key brings in a new one with a
// transition.
std::string autofixBodyKey(AutofixPhase phase) {
  switch (phase) {
    case AutofixPhase::noInternet:
      return "no_internet";
    case AutofixPhase::ready:
    case AutofixPhase::applying:
    case AutofixPhase::reconnecting:
    case AutofixPhase::unconfirmed:
    case AutofixPhase::notHelped:
    case AutofixPhase::checkout:
      return "solution";
    case AutofixPhase::done:
      return "done";
    case AutofixPhase::noSolution:
      return "none";
    case AutofixPhase::failed:
      return "failed";
    case AutofixPhase::tunnelStuck:
      return "stuck";
    case AutofixPhase::forceStopping:
      return "stuck_stopping";
    default:
      return "checking";
  }
}

// Steps that ended count as one whether they succeeded or failed, and a running step adds a half.
// Two ended and one running give 2.5 / 5 = 0.5. The floor of 0.04 keeps a sliver visible at the
// start, and any phase past checking shows a full bar.
double autofixProgress(AutofixPhase phase, const std::optional<AutofixState>& state) {
  if (!autofixCheckingPhase(phase)) return 1.0;
  if (!state || state->steps.empty()) return 0.04;
  double finished = 0;
  bool running = false;
  for (const auto& step : state->steps) {
    if (step.state == AutofixStepState::running) running = true;
    if (step.state != AutofixStepState::pending && step.state != AutofixStepState::running)
      finished += 1;
  }
  return std::clamp((finished + (running ? 0.5 : 0.0)) / 5.0, 0.04, 1.0);
}

// Once an attempt has ended, a solution step still pending or running would look unfinished, so it
// is shown as ok after done and as fail otherwise. Only a copy is changed; the controller's state
// stays as it was.
std::optional<AutofixState> autofixShownState(AutofixPhase phase,
                                              const std::optional<AutofixState>& state) {
  const bool worked = phase == AutofixPhase::done;
  const bool ended = worked || phase == AutofixPhase::notHelped || phase == AutofixPhase::failed;
  if (!state || !ended) return state;
  AutofixState shown = *state;
  for (AutofixStep& step : shown.steps)
    if (step.key == AutofixStepKey::solution &&
        (step.state == AutofixStepState::running || step.state == AutofixStepState::pending))
      step.state = worked ? AutofixStepState::ok : AutofixStepState::fail;
  return shown;
}

// Rounds seconds up to whole minutes between 1 and 60: 61 gives 2, zero or less gives 1, and no
// value counts as 600, which gives 10.
int64_t autofixTooOftenMinutes(const std::optional<int64_t>& seconds) {
  const int64_t s = seconds.value_or(600);
  // Huge waits are clamped before the sum can overflow.
  if (s > 3600) return 60;
  return std::clamp<int64_t>((s + 59) / 60, 1, 60);
}

// The details are read as a wait in seconds, and only for "autofix_too_often". An unknown or
// missing code gets the general text, worded differently when the direct internet was measured as
// working.
std::string autofixFailureText(const std::optional<std::string>& error,
                               const std::optional<int64_t>& details,
                               const std::optional<AutofixNetworkFacts>& facts) {
  const std::string code = error.value_or("");
  if (code == "autofix_stale") return tr("autofix_stale_text");
  if (code == "autofix_target_gone") return tr("autofix_target_gone_text");
  if (code == "autofix_unavailable") return tr("autofix_unavailable_text");
  if (code == "autofix_too_often")
    return trArgs("autofix_too_often_text", {std::to_string(autofixTooOftenMinutes(details))});
  if (code == "api_unreachable") return tr("autofix_api_unreachable_text");
  if (code == "network_check_failed") return tr("autofix_network_check_failed_text");
  return tr(facts && facts->direct ? "autofix_failed_text_direct" : "autofix_failed_text");
}

// True when the russia step lists at least one of the known city names. The names are compared
// exactly, so a different spelling or capital letter does not match; a missing state or step is a
// no.
bool autofixFromRussia(const std::optional<AutofixState>& state) {
  if (!state) return false;
  const AutofixStep* step = state->step(AutofixStepKey::russia);
  if (!step) return false;
  return std::any_of(step->cities.begin(), step->cities.end(), [](const AutofixProbe& p) {
    return std::any_of(std::begin(kAutofixPageRussianCities), std::end(kAutofixPageRussianCities),
                       [&](const char* name) { return p.name == name; });
  });
}

// The verify label applies only to a protocol solution; other kinds with the same reason get their
// usual button.
std::string _applyLabel(const AutofixSolution& s) {
  if (s.kind == AutofixKind::protocol) {
    if (s.reason == AutofixReason::verifyConnection) return tr("autofix_verify_button");
    return tr(_isKestrix(s) ? "autofix_apply_kestrix" : "autofix_apply_protocol");
  }
  return tr(s.kind == AutofixKind::splitBuy ? "autofix_apply_buy" : "autofix_apply");
}

// ---- the page ----

void AutofixPageState::initState() {
  // Both listeners are in place before start, so the first phase changes already reach the page.
  controllerListener_ = _c().addListener([this] { _changed(); });
  happListener_ = HappConnectPolicy::serverEnabled.addListener([this] { _changed(); });
  // A controller that is already past idle is shown as it is and not started a second time.
  if (_c().phase() == AutofixPhase::idle) _c().start();
}

// The listeners go first, so nothing the controller announces from here on reaches a state being
// torn down. The controller is disposed last because the restore, the chosen solution and the
// close status are all taken from it.
void AutofixPageState::dispose() {
  controllerListener_.reset();
  happListener_.reset();
  AutofixController& c = _c();
  // Started without waiting, as dispose cannot await; the page closes whether or not the VPN is
  // back yet.
  spawn(c.restoreIfNeeded(), "autofix restore on close");
  if (!c.carried()) {
    const auto chosen = c.chosen();
    c.event("autofix_closed", {{"status", c.closeStatus()}},
            chosen ? std::optional(chosen->kind) : std::nullopt);
  }
  c.dispose();
}

// A notification can arrive while the page is not mounted, and setState is meant for a mounted
// one.
void AutofixPageState::_changed() {
  if (mounted()) setState([] {});
}

bool AutofixPageState::_checking() const { return autofixCheckingPhase(_c().phase()); }
bool AutofixPageState::_fromRussia() const { return autofixFromRussia(_c().state()); }
std::string AutofixPageState::_lang() const { return Translations::language(); }
std::string AutofixPageState::_bodyKey() const { return autofixBodyKey(_c().phase()); }
double AutofixPageState::_progress() const { return autofixProgress(_c().phase(), _c().state()); }
std::string AutofixPageState::_failureText() const {
  return autofixFailureText(_c().error(), _c().details(), _c().facts());
}

void AutofixPageState::_close() {
  if (mounted()) MyNavigator::pop(context());
}

// The draft names the fix when there is one and otherwise uses the general help prompt. The
// callback and the draft are taken before the page closes, since its widget and controller may be
// gone afterwards.
void AutofixPageState::_askOskel() {
  const auto chosen = _c().chosen();
  _c().event("autofix_ask_oskel", {}, chosen ? std::optional(chosen->kind) : std::nullopt);
  const auto& state = _c().state();
  const std::string draft = state && !state->fixId.empty()
                                ? trArgs("autofix_oskel_draft", {state->fixId})
                                : tr("oskel_prompt_help");
  auto ask = widget().args.openAssistantWithDraft;
  _close();
  // A translation made only of spaces would open the assistant with nothing to say, so it is not
  // passed on.
  const bool blank = draft.find_first_not_of(" \t\r\n") == std::string::npos;
  if (ask && !blank) ask(draft);
}

void AutofixPageState::_openConnectionCheck() {
  // Leaving waits for the VPN restore, so a second tap in that time must not start another restore
  // and close another page.
  if (_leavingForCheck) return;
  setState([this] { _leavingForCheck = true; });
  _c().event("autofix_network_checked", {{"step", "too_often_connection_check"}});
  spawn(autofixPageLeaveForCheck(this, alive(), widget().args.controller),
        "autofix leaves for the connection check");
}

// The switch is asked again at the tap, because it can be turned off while the button is still on
// screen.
void AutofixPageState::_openHappFallback() {
  if (!HappConnectPolicy::isEnabled() || !mounted()) return;
  const std::string& id = _c().serviceId();
  // An empty service id is passed as none, so the Happ page does not look for a service with a
  // blank name.
  const HappConnectPageArgs happ{id.empty() ? std::nullopt : std::optional<std::string>(id)};
  spawn(pages().open(context(), kHappConnectPageRoute, happ), "autofix opens Happ");
}

Widget AutofixPageState::build(BuildContext&) {
  AutofixController& c = _c();
  const AutofixPhase phase = c.phase();
  const auto chosen = c.chosen();
  // Read by the header: set for a solution that only verifies the connection or concerns the
  // device itself.
  const bool quiet = chosen && (chosen->reason == AutofixReason::verifyConnection ||
                                chosen->kind == AutofixKind::device);
  const std::optional<AutofixState> state = autofixShownState(phase, c.state());
  // The steps can be folded only when checking is over and there is a state to summarise; until
  // then the full card is shown whatever the flag says.
  const bool finished = !_checking() && state.has_value();
  Widget steps;
  if (finished && !_stepsExpanded) {
    steps = AutofixStepsSummary(state, c.facts(),
                                [this] { setState([this] { _stepsExpanded = true; }); });
  } else {
    // The card gets the address of a local state, which is valid only until build returns.
    steps = AutofixStepsCard(
        {.state = &state,
         .checking = _checking(),
         .facts = c.facts(),
         .localRunning = phase == AutofixPhase::idle || phase == AutofixPhase::preparing,
         .locationLabel = widget().args.locationLabel,
         .showServerSteps = phase != AutofixPhase::noInternet &&
                            phase != AutofixPhase::tunnelStuck &&
                            phase != AutofixPhase::forceStopping,
         .onHide = finished ? std::function<void()>(
                                  [this] { setState([this] { _stepsExpanded = false; }); })
                            : std::function<void()>()});
  }
  const bool summary = finished && !_stepsExpanded;
  // The two keys tell the switcher that the folded and open forms are different children, so a
  // change between them is animated.
  Widget stepsSwitch = AnimatedSwitcher(
      {.duration = Duration(320),
       .alignment = Alignment::topCenter(),
       .child = Container({.key = Key(summary ? "autofix-steps-folded" : "autofix-steps-open"),
                           .child = std::move(steps)})});
  // The callback below holds its own reference to the controller, so it does not depend on this
  // state still being there.
  const AutofixControllerPtr controller = widget().args.controller;
  Widget body =
      NoticeImpression({.reason = "autofix_" + std::string(phaseName(phase)),
                        .severity = autofixPageSeverity(phase),
                        .presentation = "banner",
                        .screen = "AutofixPage",
                        .serviceId = c.serviceId(),
                        .attemptId = c.attemptId(),
                        .fixId = state ? std::optional<std::string>(state->fixId) : std::nullopt,
                        .identity = c.error(),
                        .stillCurrent = [controller]() -> std::optional<bool> {
                          return controller->isCurrentAccount();
                        },
                        .child = _body()});
  // The new body fades in while it slides up. Halfway, at v = 0.5, it is half opaque and 0.04 *
  // 0.5 = 0.02 of its height below its place.
  Widget bodySwitch = AnimatedSwitcher(
      {.duration = Duration(360),
       .transitionBuilder =
           [](Widget child, double v) {
             return Opacity(v, FractionalTranslation(Offset{0, 0.04 * (1 - v)}, std::move(child)));
           },
       .alignment = Alignment::topCenter(),
       .child = Container({.key = Key("autofix-body-" + _bodyKey()), .child = std::move(body)})});
  Widget column = Column({AutofixHeader(phase, widget().args.locationLabel, quiet),
                          AutofixProgressBar(_progress()), stepsSwitch, bodySwitch},
                         {.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 16});
  // Only this part scrolls; the bar with the back button is placed outside it and stays in view.
  // On wide windows the column stops at 560 and sits in the middle.
  Widget scroll = ScrollView(
      {.key = Key("autofix-scroll"),
       .padding = EdgeInsets::only(16, 8, 16, 28),
       .child = Align({.alignment = Alignment::topCenter(),
                       .child = ConstrainedBox({.maxWidth = 560, .child = std::move(column)})})});
  Widget bar = Container({.key = Key("autofix-header"),
                          .height = 56,
                          .padding = EdgeInsets::symmetric(8, 0),
                          .alignment = Alignment::centerLeft(),
                          .child = PrimaryIconButton({.key = Key("autofix-back"),
                                                      .icon = Icons::arrowBack,
                                                      .onPressed = [this] { _close(); },
                                                      .tooltip = tr("back")})});
  return PrimaryBackground(Column({bar, Expanded(scroll)}), BgType::simple, Key("autofix-page"));
}

std::unique_ptr<StateBase> AutofixPage::createState() const {
  return std::make_unique<AutofixPageState>();
}

Widget MakeAutofixPage(AutofixPageArgs args) {
  return std::make_shared<AutofixPage>(std::move(args));
}

// A route opened without a controller gives an empty widget, because the page uses its controller
// from initState on without checking it.
void installAutofixPages(PageRegistry& pages) {
  pages.add<AutofixPageArgs>(kAutofixPageRoute, [](const AutofixPageArgs& a) {
    return a.controller ? MakeAutofixPage(a) : Widget();
  });
}

}  // namespace quelvo
