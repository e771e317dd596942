// The fixer page's body: one notice or the solution section, chosen by the controller's phase.
#include "features/autofix/autofix_device_guidance.h"
#include "features/autofix/autofix_page.h"
#include "features/autofix/autofix_progress_views.h"
#include "features/autofix/autofix_solution_cards.h"
#include "features/autofix/autofix_texts.h"
#include "features/autofix/autofix_trigger.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/happ_connect_policy.h"
#include "widgets/animated_switcher.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// The key is taken by value because it is moved into the text. The two callers hand in different
// keys, which tell the stopping line and the checking line apart.
Widget autofixBodyMutedText(const std::string& text, Key key) {
  return Padding(EdgeInsets::symmetric(8, 12),
                 Text(text, {.key = std::move(key),
                             .style = _t(14, {.color = kAutofixMuted}),
                             .align = TextAlign::center}));
}

// A null widget stands for an action that is not offered. Dropping it here lets callers pass the
// result of _happQuietAction straight in without testing it first.
void autofixBodyAdd(Widgets& list, Widget w) {
  if (w) list.push_back(std::move(w));
}

}  // namespace

// Returns null while the policy is off, so the result has to go through autofixBodyAdd and must
// not be placed directly in a braced action list.
Widget AutofixPageState::_happQuietAction() {
  if (!HappConnectPolicy::isEnabled()) return nullptr;
  return AutofixQuietAction(
      app_icons::bolt, tr("autofix_open_happ"), [this] { _openHappFallback(); },
      Key("autofix-open-happ"));
}

Widget AutofixPageState::_askAction() {
  return AutofixQuietAction(
      app_icons::chatBubbleOutline, tr("autofix_ask_oskel"), [this] { _askOskel(); },
      Key("autofix-ask-oskel"));
}

// The tests run from top to bottom and the first match returns, so their order is part of the
// logic. The noSolution phase is tested three times, from the narrowest case to the general one,
// and a phase that matches no notice ends in _solutionSection.
Widget AutofixPageState::_body() {
  AutofixController& c = _c();
  const AutofixPhase phase = c.phase();
  const auto& state = c.state();
  const auto facts = c.facts();
  // Without a state nothing counts as settling, so the branches below can use this flag without
  // testing the state again.
  const bool settling = state && state->nodeSettling;
  // These three builders make a new button at each call, which lets several notices share one
  // button definition. The tap handlers capture the page and no locals of this build.
  const auto retry = [this] {
    return AutofixPrimaryAction(
        tr("autofix_retry"), [this] { _c().start(); }, Key("autofix-retry"));
  };
  // The label is a translation key, not finished text. The same action serves the settling and
  // verify buttons, so each use passes its own widget key.
  const auto connect = [this](const char* label, Key key = {}) {
    return AutofixPrimaryAction(
        tr(label), [this] { _c().connectWhenReady(true); }, std::move(key));
  };
  const auto closeButton = [this] {
    return AutofixPrimaryAction(
        tr("autofix_done_button"), [this] { _close(); }, Key("autofix-done-button"));
  };
  if (phase == AutofixPhase::tunnelStuck) {
    Widgets actions;
    // After a failed stop the card offers a new check instead of a second stop, and its text
    // changes with the same flag. Keep the two choices in step.
    if (c.stopFailed()) {
      actions.push_back(retry());
    } else {
      actions.push_back(AutofixPrimaryAction(
          tr("autofix_stuck_button"), [this] { _c().stopAndReconnect(); },
          Key("autofix-stop-reconnect")));
    }
    actions.push_back(_askAction());
    autofixBodyAdd(actions, _happQuietAction());
    return AutofixNoticeCard(
        app_icons::syncProblem, kAutofixWarning, tr("autofix_stuck_title"),
        tr(c.stopFailed() ? "autofix_stuck_stop_failed" : "autofix_stuck_text_unknown"),
        std::nullopt, std::move(actions), Key("autofix-tunnel-stuck"));
  }
  if (phase == AutofixPhase::forceStopping) {
    return autofixBodyMutedText(tr("autofix_stuck_stopping"), Key("autofix-force-stopping"));
  }
  if (phase == AutofixPhase::noInternet) {
    return AutofixNoticeCard(app_icons::noWifi, kAutofixWarning, tr("autofix_no_internet_title"),
                             tr("autofix_no_internet_text"), std::nullopt, {retry()},
                             Key("autofix-no-internet"));
  }
  // Tested after the stuck, stopping and offline notices, so those three win even when _checking()
  // is true as well.
  if (_checking()) {
    // The preparing phase takes the direct wording without looking at the facts. In other checking
    // phases it depends on wasConnected, and missing facts give the general hint.
    const bool direct = phase == AutofixPhase::preparing || (facts && facts->wasConnected);
    return autofixBodyMutedText(
        tr(direct ? "autofix_checking_hint_direct" : "autofix_checking_hint"),
        Key("autofix-checking-hint"));
  }
  // Must stay ahead of the other two noSolution branches. A state with both allOk and nodeSettling
  // set shows the success notice, not the settling one.
  if (phase == AutofixPhase::noSolution && state && state->allOk) {
    // Only a tunnel fact that equals true selects the first text; missing facts fall to the "off"
    // text.
    return AutofixNoticeCard(
        Icons::checkCircle, kAutofixSuccess, tr("autofix_all_ok_title"),
        tr(facts && facts->tunnel == true ? "autofix_all_ok_text" : "autofix_all_ok_text_off"),
        std::nullopt, {closeButton(), _askAction()}, Key("autofix-all-ok"));
  }
  // The action here is connecting, not a new check, and the general noSolution notice is held back
  // while the node settles.
  if (phase == AutofixPhase::noSolution && settling) {
    return AutofixNoticeCard(
        app_icons::hourglass, kAutofixAccent, tr("autofix_settling_title"),
        tr("autofix_settling_text"), std::nullopt,
        {connect("autofix_settling_connect", Key("autofix-connect-when-ready"))},
        Key("autofix-settling"));
  }
  // Without a chosen solution there is nothing for a solution card to describe, so a plain waiting
  // notice without buttons stands in. With a choice and no settling, reconnecting falls through to
  // _solutionSection, which shows the progress view.
  if (phase == AutofixPhase::reconnecting && (settling || !c.chosen())) {
    return AutofixNoticeCard(app_icons::hourglass, kAutofixAccent, tr("autofix_settling_title"),
                             tr("autofix_settling_waiting"), std::nullopt, {},
                             Key("autofix-settling-waiting"));
  }
  // The same split as for reconnecting: a chosen solution on a settled node goes on to
  // _solutionSection, which then lists the remaining options. Otherwise the late notice offers
  // connecting again or asking.
  if (phase == AutofixPhase::notHelped && (settling || !c.chosen())) {
    return AutofixNoticeCard(
        app_icons::hourglassOut, kAutofixWarning, tr("autofix_settling_late_title"),
        tr("autofix_settling_late_text"), std::nullopt,
        {connect("autofix_settling_connect", Key("autofix-connect-when-ready")), _askAction()},
        Key("autofix-settling-late"));
  }
  if (phase == AutofixPhase::unconfirmed) {
    Widgets actions{connect("autofix_verify_button", Key("autofix-verify")), _askAction()};
    autofixBodyAdd(actions, _happQuietAction());
    return AutofixNoticeCard(app_icons::question, kAutofixWarning, tr("autofix_unconfirmed_title"),
                             tr("autofix_unconfirmed_text"), std::nullopt, std::move(actions),
                             Key("autofix-unconfirmed"));
  }
  // What is left of noSolution once the allOk and settling cases are gone. Escalation changes the
  // title and the text together, while the actions stay the same.
  if (phase == AutofixPhase::noSolution) {
    const bool escalated = state && state->escalated;
    Widgets actions{connect("autofix_verify_button", Key("autofix-verify")), _askAction()};
    autofixBodyAdd(actions, _happQuietAction());
    return AutofixNoticeCard(
        app_icons::support, kAutofixAccent,
        tr(escalated ? "autofix_escalated_title" : "autofix_no_solution_title"),
        tr(escalated ? "autofix_escalated_text" : "autofix_no_solution_text"), std::nullopt,
        std::move(actions), Key("autofix-no-solution"));
  }
  if (phase == AutofixPhase::failed) {
    const std::string error = c.error().value_or("");
    Widgets actions;
    // The error key decides which actions appear. For example, "autofix_target_gone" gives retry
    // and ask but no Happ action, "autofix_unavailable" gives ask and perhaps Happ, and an absent
    // error becomes an empty string and so keeps retry.
    if (error != "autofix_unavailable" && error != "autofix_too_often") actions.push_back(retry());
    // The connection check is offered in place of retry, and only when the page was given a way to
    // open it. Without that callback the card keeps just the ask and Happ actions.
    if (error == "autofix_too_often" && widget().args.openConnectionCheck) {
      // While the page is leaving for the check, a spinner row replaces the button, so it cannot
      // be tapped a second time.
      if (_leavingForCheck) {
        actions.push_back(
            Row({Spinner({.thickness = 2, .size = 18}),
                 Text(tr("autofix_restoring_vpn"), {.style = _t(14, {.color = kAutofixMuted})})},
                {.key = Key("autofix-too-often-restoring"),
                 .mainAxisAlignment = MainAxisAlignment::center,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 10}));
      } else {
        actions.push_back(AutofixPrimaryAction(
            tr("connection_check"), [this] { _openConnectionCheck(); },
            Key("autofix-too-often-connection-check")));
      }
    }
    actions.push_back(_askAction());
    if (error != "autofix_target_gone") autofixBodyAdd(actions, _happQuietAction());
    return AutofixNoticeCard(Icons::error, kAutofixWarning, tr("autofix_failed_title"),
                             _failureText(), std::nullopt, std::move(actions),
                             Key("autofix-failed"));
  }
  if (phase == AutofixPhase::done) {
    // Stays empty when no solution was chosen, and the done notice is then shown without a
    // highlight line.
    std::optional<std::pair<IconData, std::string>> highlight;
    if (const auto chosen = c.chosen()) {
      const std::string lang = _lang();
      // The place namer holds its own copies of the controller pointer and the language, so it
      // does not reach them through the page.
      const AutofixControllerPtr controller = widget().args.controller;
      highlight = std::make_pair(_kindIcon(chosen->kind),
                                 _kindTitle(*chosen, [controller, lang](const AutofixPlace& p) {
                                   return controller->placeName(p, lang);
                                 }));
    }
    return AutofixNoticeCard(Icons::checkCircle, kAutofixSuccess, tr("autofix_done_title"),
                             tr("autofix_done_text"), std::move(highlight), {closeButton()},
                             Key("autofix-done"));
  }
  // Reached in the ready phase, and in reconnecting or notHelped when a solution was chosen and
  // the node is not settling.
  return _solutionSection();
}

// Builds the section in three layers: the main card with its action area, the recommended card,
// and the remaining options. The offered solution is first adjusted by the device guidance; the
// other options are shown as the controller gives them.
Widget AutofixPageState::_solutionSection() {
  AutofixController& c = _c();
  const AutofixPhase phase = c.phase();
  const auto& state = c.state();
  // No choice yet counts as option 0. If that number yields no option, the state's own solution is
  // used instead.
  const int64_t n = c.choice().value_or(0);
  std::optional<AutofixSolution> offered = c.option(n);
  if (!offered && state) offered = state->solution;
  // Covers a phase without a notice of its own when there is no state or nothing to offer. After
  // this return both state and offered can be dereferenced.
  if (!state || !offered) {
    const bool escalated = state && state->escalated;
    return AutofixNoticeCard(
        app_icons::support, kAutofixAccent,
        tr(escalated ? "autofix_escalated_title" : "autofix_no_solution_title"),
        tr(escalated ? "autofix_escalated_text" : "autofix_no_solution_text"), std::nullopt,
        {AutofixPrimaryAction(
             tr("autofix_verify_button"), [this] { _c().connectWhenReady(true); },
             Key("autofix-verify")),
         _askAction()},
        Key("autofix-no-solution"));
  }
  const auto report = c.deviceReport();
  // The guidance combines the device report with this service's recorded outcomes, newest first,
  // and the current wall time. A missing report is passed as an empty protocol list and an empty
  // current protocol. The card and the primary button use the adjusted copy, so they agree with
  // each other.
  const AutofixSolution shown = autofixDeviceGuidance(
      *offered, report ? report->protocols : std::vector<AutofixProtocolOutcome>{},
      AutofixTrigger::of(c.serviceId()).protocols(),
      report ? report->currentProtocol : std::string(), scheduler().wallNow());
  std::vector<std::pair<int64_t, AutofixSolution>> others;
  // The bound is inclusive because option numbers run one past the last alternative index. With
  // two alternatives the loop tries 0, 1 and 2; if 1 is on the main card, 0 and 2 remain. Each
  // option keeps its number, since apply needs that and not its position in this list.
  for (int64_t i = 0; i <= static_cast<int64_t>(state->alternatives.size()); ++i) {
    if (i == n) continue;
    if (auto option = c.option(i)) others.emplace_back(i, std::move(*option));
  }
  std::optional<std::pair<int64_t, AutofixSolution>> recommended;
  std::vector<std::pair<int64_t, AutofixSolution>> rest;
  for (auto& other : others) {
    // Only the first recommended option gets the separate card; later ones stay in the ordinary
    // list. If 0, 2 and 3 remain and both 2 and 3 are recommended, 2 is lifted out and rest holds
    // 0 and 3.
    if (!recommended && other.second.recommended) {
      recommended = other;
    } else {
      rest.push_back(other);
    }
  }
  const bool fromRussia = _fromRussia();
  const std::string lang = _lang();
  const AutofixControllerPtr controller = widget().args.controller;
  const AutofixPlaceNamer placeName = [controller, lang](const AutofixPlace& p) {
    return controller->placeName(p, lang);
  };

  Widget action;
  // Outside the ready phase the card carries the progress view instead of buttons, so no solution
  // can be applied from the main card while another step is under way.
  if (phase != AutofixPhase::ready) {
    AutofixApplyProgressOptions o{
        .phase = phase,
        .reconnectTimeout = c.error() == std::optional<std::string>("reconnect_timeout"),
        .onClose = [this] { _close(); },
        .onRetry = [this] { _c().start(); },
        .onConnect = [this] { _c().connectWhenReady(true); },
        .onAskOskel = [this] { _askOskel(); }};
    // Set under the same policy test as _happQuietAction, so the progress view and the quiet row
    // offer Happ under the same condition.
    if (HappConnectPolicy::isEnabled()) o.onOpenHapp = [this] { _openHappFallback(); };
    action = AutofixApplyProgress(o);
  } else {
    Widget primary;
    // The narrower device case comes first because the general device test below matches it too.
    // Device solutions do not go through apply; that call belongs to the other kinds.
    if (shown.kind == AutofixKind::device && shown.reason == AutofixReason::deviceAppLocation) {
      const AutofixKind kind = shown.kind;
      primary = AutofixPrimaryAction(
          tr("autofix_open_applications"),
          [this, n, kind] {
            _c().event("autofix_apply_clicked", {{"choice", n}, {"action", "open_applications"}},
                       kind);
          },
          Key("autofix-open-applications"));
    } else if (shown.kind == AutofixKind::device) {
      primary = AutofixPrimaryAction(
          tr("autofix_verify_button"), [this] { _c().connectWhenReady(true); },
          Key("autofix-check-again"));
    } else {
      primary = AutofixPrimaryAction(
          _applyLabel(shown), [this, n] { _c().apply(n); }, Key("autofix-apply"));
    }
    Widgets quiet;
    // The toggle appears only when ordinary options remain. A recommended option alone does not
    // bring it up, since it has a card of its own.
    if (!rest.empty()) {
      const bool open = _showAlternatives;
      quiet.push_back(AutofixQuietAction(
          open ? Icons::expandLess : app_icons::tune, tr("autofix_other_options"),
          [this] {
            // Read before the flip, so the event is sent when the list opens and not when it
            // closes.
            if (!_showAlternatives) _c().event("autofix_alternatives_opened");
            setState([this] { _showAlternatives = !_showAlternatives; });
          },
          Key("autofix-alternatives")));
    }
    quiet.push_back(_askAction());
    autofixBodyAdd(quiet, _happQuietAction());
    action = Column(
        {primary, Wrap(std::move(quiet),
                       {.spacing = 8, .runSpacing = 4, .alignment = MainAxisAlignment::center})},
        {.crossAxisAlignment = CrossAxisAlignment::stretch,
         .mainAxisSize = MainAxisSize::min,
         .spacing = 10});
  }
  Widgets parts{AutofixSolutionCard(shown, fromRussia, placeName, std::move(action))};
  // In other phases, such as reconnecting, the recommended option is not shown at all, because it
  // was already taken out of rest.
  if (recommended && (phase == AutofixPhase::ready || phase == AutofixPhase::notHelped)) {
    const int64_t number = recommended->first;
    const AutofixKind kind = recommended->second.kind;
    parts.push_back(AutofixRecommendedCard(Key("autofix-recommended-" + std::to_string(number)),
                                           recommended->second, fromRussia, placeName,
                                           [this, number, kind] {
                                             _c().event("autofix_recommended_chosen", {}, kind);
                                             _c().apply(number);
                                           }));
  }
  Widgets alternatives;
  // In the ready phase the list waits for the toggle. In notHelped it is shown at once, since the
  // toggle belongs to the ready action area and is absent there.
  if ((_showAlternatives && phase == AutofixPhase::ready) || phase == AutofixPhase::notHelped) {
    for (const auto& [number, solution] : rest) {
      // Copied so the tap handler holds the option number by value; rest is a local and is gone by
      // the time of a tap.
      const int64_t i = number;
      alternatives.push_back(AutofixAlternativeCard(
          Key("autofix-alt-" + std::to_string(i)), solution, placeName, [this, i] {
            // The list is closed before applying, so it is collapsed if the page returns to the
            // ready phase.
            setState([this] { _showAlternatives = false; });
            _c().apply(i);
          }));
    }
  }
  // Added even when there is nothing to list, with an empty box as its child, so the size can
  // animate between closed and open instead of the part appearing abruptly.
  parts.push_back(AnimatedSize(
      {.duration = Duration(280),
       .alignment = Alignment::topCenter(),
       .child = alternatives.empty() ? SizedBox(0, 0)
                                     : Column(std::move(alternatives),
                                              {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 10})}));
  return Column(std::move(parts), {.key = Key("autofix-solution-section"),
                                   .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .mainAxisSize = MainAxisSize::min,
                                   .spacing = 12});
}

}  // namespace quelvo
