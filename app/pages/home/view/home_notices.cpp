/*
 * Shows home's notices and dialogs and carries out what the customer answers, while remembering
 * which split-exit notice was already shown. The newest HomeNotices registers itself as the
 * current one. Dialog flows run in functions that take self and a lifetime token, open the dialog,
 * wait, and act only if the notices, the home context and its build context all remain. The last
 * function is independent of the class: it opens the sheet far enough and scrolls to the suspended
 * section.
 */
#include "pages/home/view/home_notices.h"

#include <algorithm>

#include "localization/translations.h"
#include "models/service_location_label.h"
#include "pages/home/home_page_state.h"
#include "pages/home/view/home_navigation.h"
#include "pages/home/view/home_view_seams.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"
#include "widgets/scroll_notifications.h"
#include "widgets/text.h"

namespace quelvo {

namespace {
// Returns a reference to the static pointer, so the constructor and destructor can assign through
// it.
HomeNotices*& currentSlot() {
  static HomeNotices* s = nullptr;
  return s;
}

// The separator is added once the output has text, so "a" and "b" with "," give "a,b", and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& by) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : by) + p;
  return out;
}

void trackFree(const std::string& event, nlohmann::json props) {
  homeViewSeams().freeTrack(event, std::move(props));
}
}  // namespace

HomeNotices::HomeNotices(HomeContext& context) : ctx_(context) { currentSlot() = this; }

HomeNotices::~HomeNotices() {
  // If a newer instance has registered before this one is destroyed, its entry must stay, hence
  // the comparison.
  if (currentSlot() == this) currentSlot() = nullptr;
}

HomeNotices* HomeNotices::current() { return currentSlot(); }

void HomeNotices::_showSplitExitNotice() {
  if (!ctx_.buildContext()) return;
  const auto& m = ctx_.model();
  // The service the engine is running comes first; the selection only stands in when the engine
  // names none.
  std::optional<std::string> id = ctx_.engine().activeServiceId();
  if (!id && m.selection._selectedService) id = m.selection._selectedService->id;
  if (!id) return;
  const std::vector<std::string> exits = homeViewSeams().splitExitUnavailable(*id);
  if (exits.empty()) {
    // Once all exits are back the key is forgotten, so the same outage happening again is
    // announced again.
    _splitExitNoticeKey.reset();
    return;
  }
  // While connecting the key is not taken: the confirmed connect shows it.
  if (m.connect.connectState != ConnectState::connect) return;
  const std::string key = *id + ":" + joined(exits, ",");
  // For service s1 without exits a and b the key is "s1:a,b", and repeated calls stay silent until
  // the service or the exits change. The order counts too: "s1:b,a" would be a new key.
  if (_splitExitNoticeKey == key) return;
  _splitExitNoticeKey = key;
  std::vector<std::string> names;
  const std::string language = Translations::language();
  for (const auto& exit : exits) {
    const auto it = std::find_if(m.services._services.begin(), m.services._services.end(),
                                 [&](const ActiveServicePtr& s) { return s && s->id == exit; });
    // Exits that are not in the list, or have no name, are left out here and so tip the text below
    // to the general wording.
    if (it == m.services._services.end()) continue;
    std::string name = serviceLocationLabel(**it, language).name;
    if (!name.empty()) names.push_back(std::move(name));
  }
  ctx_.engine().trace("split: running without exit(s) " + joined(exits, ","));
  // The named text is used only when every exit got a name: two exits with one name found give the
  // general text, since a partial list would hide one.
  const std::string text = names.size() == exits.size()
                               ? trArgs("split_exit_unavailable_named", {joined(names, ", ")})
                               : tr("split_exit_unavailable");
  ctx_._showTunnelHealthNotice(text);
}

// Passes the guard's token along with this, because the coroutine can outlast the object while the
// dialog is open.
Task<void> HomeNotices::_showSplitNeedsKestrixNotice(VPNProtocolType picked) {
  return kestrixDialog(this, guard_.token(), picked);
}

Task<void> HomeNotices::kestrixDialog(HomeNotices* self, Alive alive, VPNProtocolType picked) {
  auto* context = static_cast<BuildContext*>(self->ctx_.buildContext());
  if (!context) co_return;
  // A second token, for the home context: it and the notices can end separately, so both are
  // tested after the wait.
  const Alive page = self->ctx_.alive();
  DialogOptions options;
  options.name = "split-needs-kestrix";
  options.builder = [label = std::string(displayLabel(picked))](BuildContext& c) {
    // The navigator is found from the dialog's own context, so the pop closes this dialog with the
    // answer.
    NavigatorState* nav = navigatorOf(c);
    auto answer = [nav](bool yes) {
      if (nav) nav->pop(std::any(yes));
    };
    return AlertDialog(
        {.key = Key("split-kestrix-dialog"),
         .title = tr("split_protocol_kestrix_only_title"),
         .content = Text(tr("split_protocol_kestrix_only_body", {{"protocol", label}})),
         .actions = {
             TextButton({.key = Key("split-kestrix-routes"),
                         .label = tr("location_split_routes"),
                         .onPressed = [answer] { answer(true); }}),
             TextButton({.key = Key("split-kestrix-ok"), .label = tr("ok"), .onPressed = [answer] {
                           answer(false);
                         }})}});
  };
  auto shown = showDialog<bool>(*context, std::move(options));
  const std::optional<bool> yes = co_await shown;
  // The order matters: self may be read only after alive has held, and its context only after page
  // has.
  if (!alive || !page || !self->ctx_.buildContext()) co_return;
  self->ctx_.rebuild();
  // Closing the dialog without a button gives nullopt, which stops here just like "ok"; the
  // rebuild above happens either way.
  if (yes != true) co_return;
  if (auto* home = dynamic_cast<HomePageState*>(&self->ctx_)) homeViewSeams().openSplitRoutes(home);
}

Task<void> HomeNotices::_showFreeProblem(std::string reason, std::string message,
                                         ActiveServicePtr service) {
  return freeProblem(this, guard_.token(), std::move(reason), std::move(message),
                     std::move(service));
}

Task<void> HomeNotices::freeProblem(HomeNotices* self, Alive alive, std::string reason,
                                    std::string message, ActiveServicePtr service) {
  auto* context = static_cast<BuildContext*>(self->ctx_.buildContext());
  if (!context) co_return;
  const Alive page = self->ctx_.alive();
  // Worked out before the sheet opens, so the text stays fixed even if the capabilities change
  // while it is up.
  const std::string description = self->ctx_.seams().describeFreeError(
      reason, message, self->ctx_.model().trial._freeCapabilities);
  BottomSheetOptions options;
  options.name = "free-problem";
  options.style.showDragHandle = true;
  // The strings are copied into the builder, which runs later and must not depend on this call's
  // arguments.
  options.builder = [reason, message, description](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    Widget card = homeViewSeams().freeProblemCard({.reason = reason,
                                                   .message = message,
                                                   .description = description,
                                                   .onAnswer = [nav](std::string answer) {
                                                     if (nav) nav->pop(std::any(std::move(answer)));
                                                   }});
    Widgets column;
    // A null card leaves a sheet with just the bottom space.
    if (card) column.push_back(Padding(EdgeInsets::symmetric(16, 0), card));
    column.push_back(SizedBox(0, 16));
    return Column(std::move(column), {.key = Key("free-problem-sheet"),
                                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min});
  };
  auto shown = showModalBottomSheet<std::string>(*context, std::move(options));
  const std::optional<std::string> answer = co_await shown;
  // A sheet swiped away has no answer and leads to no action.
  if (!alive || !page || !self->ctx_.buildContext() || !answer) co_return;
  HomeContext& ctx = self->ctx_;
  if (*answer == "takeover" || *answer == "retry") {
    // Takeover is a retry with a request in front: the request must be made before _connect so
    // that the new attempt can carry it.
    if (*answer == "takeover") {
      trackFree("free_takeover_click", {{"placement", "home"}});
      homeViewSeams().requestFreeTakeover();
    }
    auto again = ctx._connect({.service = service, .userInitiated = true});
    co_await again;
  } else if (*answer == "shared" || *answer == "compare") {
    const bool shared = *answer == "shared";
    trackFree("free_upsell_click", {{"placement", "home_error"}, {"target", *answer}});
    // "shared" calls _addNewServer(true) and "compare" calls it with false.
    auto add = ctx._addNewServer(shared);
    co_await add;
  } else if (*answer == "settings") {
    // The settings page needs the full page state, so another kind of HomeContext ignores this
    // answer. A null service is turned away by openServerSettings.
    if (auto* home = dynamic_cast<HomePageState*>(&ctx)) {
      auto open = openServerSettings(home, service);
      co_await open;
    }
  }
}

void HomeNotices::_dismissTrial(const std::string& reason) {
  auto& t = ctx_.model().trial;
  // Makes a second dismissal do nothing, so the offer is not recorded twice.
  if (t._trialDismissed) return;
  ctx_.rebuild([&] { t._trialDismissed = true; });
  if (reason == "think_later") homeViewSeams().markTrialDeferred();
  // The event is recorded only if an offer was in the window: "think_later" gives
  // trial_offer_deferred, any other reason trial_offer_closed.
  if (t._windowTrialOffer) {
    homeViewSeams().recordTrialOffer(
        reason == "think_later" ? "trial_offer_deferred" : "trial_offer_closed",
        *t._windowTrialOffer, reason);
  }
}

void HomeNotices::_dismissSplitExits(const std::vector<std::string>& serviceIds) {
  homeViewSeams().splitExitDismiss(serviceIds);
}

// The raw sheet and section pointers rely on alive, which is tested before the first use and again
// after the opening animation.
Task<void> _showSuspendedSection(DraggableSheetController* sheet, SuspendedJumpStops stops,
                                 const GlobalKey* section, Alive alive) {
  if (!alive || !sheet) co_return;
  // The 0.02 allows for a sheet resting slightly above its lowest stop: with minStop 0.12, a size
  // of 0.13 is collapsed and 0.20 is not. Without a minStop the sheet never counts as collapsed.
  const bool collapsed =
      sheet->attached() && stops.minStop && sheet->size() <= *stops.minStop + 0.02;
  if (collapsed) {
    // Waits for the sheet to open before scrolling, since the section has to have room to come
    // into view. Without a middle stop it opens to the highest.
    auto open =
        sheet->animateTo(stops.midStop.value_or(stops.maxStop), Duration(280), Curves::easeOut);
    co_await open;
    if (!alive) co_return;
  }
  // Checked after the animation because the section may be built, or removed, while the sheet
  // moves; with no element there is nothing to scroll to.
  if (!section || !section->currentElement()) co_return;
  auto scroll = ensureVisible(*section, 0, Duration(300));
  co_await scroll;
}

}  // namespace quelvo
