/*
 * Builds the trial's modal questions and queues its snack bars, reporting what happens to the
 * NopayUiEvents passed in. The questions share one path: a method logs the opening, nopayAsk shows
 * a card and suspends until the route closes, and the method logs the outcome and returns it as a
 * bool. A button either pops the dialog's route with an answer or runs a callback and leaves the
 * dialog open. The events object is borrowed across that wait, so it must outlive the open dialog.
 */
#include "features/nopay/home/nopay_dialogs.h"

#include <any>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "services/my_vpn/vpn_permission_settings.h"
#include "services/quelvo_outbound_links.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/labelled_tap.h"
#include "widgets/navigator.h"
#include "widgets/semantics.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// Filled marks the emphasised button, which does not have to be the one answering true: the OK of
// the system extension's location dialog is filled and answers false.
enum class NopayDialogLook { filled, plain };

// The code below fills this struct by position, so the order key, label, look, answer, stay is
// part of its contract. When `answer` is set, `stay` is ignored.
struct NopayDialogAction {
  std::string key;
  std::string label;
  NopayDialogLook look = NopayDialogLook::plain;
  // Closes the dialog with this answer; none keeps it open and runs `stay`.
  std::optional<bool> answer;
  // May run several times, since the dialog stays open after each tap. It is copied along with the
  // action, so it should capture by value or by a pointer that outlives the dialog.
  std::function<void()> stay;
};

Widget nopayDialogButton(const NopayDialogAction& a, std::function<void()> onTap) {
  const bool filled = a.look == NopayDialogLook::filled;
  Widget label = Text(a.label, {.style = {.size = 15,
                                          .weight = FontWeight::semiBold,
                                          .color = filled ? Colors::white : nopay_palette::blue},
                                .maxLines = 2,
                                .align = TextAlign::center});
  BoxDecoration look{.radius = BorderRadius::circular(12)};
  // A plain button sets no colour in its decoration, only the radius, so just its blue label is
  // drawn over the card.
  if (filled) look.color = nopay_palette::blue;
  return LabelledTap(Key(a.key), a.label, onTap,
                     Container({.height = 46,
                                .padding = EdgeInsets::symmetric(12, 0),
                                .decoration = look,
                                .alignment = Alignment::center(),
                                .child = std::move(label)}));
}

// A card with the title, the text and the actions stacked, so three long labels still fit.
Widget nopayDialogCard(BuildContext& context, const std::string& key, const std::string& title,
                       const std::string& text, const std::vector<NopayDialogAction>& actions) {
  // The buttons hold their route weakly, so a tap callback neither keeps a closed dialog alive nor
  // reaches a destroyed one. Without a route around `context` the pointer stays empty and the
  // answering buttons do nothing.
  Route* route = routeOf(context);
  std::weak_ptr<Route> weak = route ? route->weak_from_this() : std::weak_ptr<Route>();
  Widgets column{
      Text(title,
           {.style = {.size = 19, .weight = FontWeight::bold, .color = nopay_palette::text}}),
      Text(text, {.style = {.size = 14.5, .color = nopay_palette::raisedMuted, .height = 1.4}})};
  Widgets buttons;
  for (const auto& a : actions) {
    std::function<void()> tap;
    if (a.answer) {
      tap = [weak, answer = *a.answer] {
        const auto r = weak.lock();
        // Only the current route may be popped. Without the check, a second tap while the dialog
        // is closing, or a tap with another page on top, could close a different page. The any
        // holds a plain bool, the type nopayAsk requests from showDialog.
        if (r && r->isCurrent() && r->navigator()) r->navigator()->pop(std::any(answer));
      };
    } else {
      tap = a.stay;
    }
    buttons.push_back(nopayDialogButton(a, std::move(tap)));
  }
  column.push_back(DialogCardColumn(std::move(buttons), 6));
  return Container({.key = Key(key),
                    .child = nopayDialogFrame(
                        BoxDecoration{.color = nopay_palette::raisedSurface,
                                      .border = {1, nopay_palette::border},
                                      .radius = BorderRadius::circular(20),
                                      .shadows = {BoxShadow{.offset = {0, 6}, .blur = 24}}},
                        DialogCardColumn(std::move(column), 14))});
}

// Shows the dialog; answers true only when an action closed it with true (a tap outside: false).
Task<bool> nopayAsk(BuildContext& context, std::string key, std::string title, std::string text,
                    std::vector<NopayDialogAction> actions) {
  // The strings and actions are parameters by value, so the coroutine owns them even when the
  // caller's temporaries are gone. `context` is only a reference and is used before the wait, not
  // after it.
  DialogOptions o;
  o.name = key;
  o.barrierDismissible = true;
  o.barrierColor = nopay_palette::barrier;
  // The builder captures copies, so it can run again for a rebuild without depending on locals of
  // this coroutine.
  o.builder = [key, title, text, actions](BuildContext& c) {
    return nopayDialogCard(c, key, title, text, actions);
  };
  Task<std::optional<bool>> showing = showDialog<bool>(context, std::move(o));
  const std::optional<bool> answer = co_await showing;
  // A dialog closed without an answer yields nullopt, which becomes false. Callers therefore
  // cannot tell a tap outside from the cancelling button, and log both alike.
  co_return answer.value_or(false);
}

// Opens an address of the system's settings, if there is one to open; failures stay silent.
void nopayTryOpen(std::string_view uri) {
  // Spawned and not awaited: the tap callback returns at once and nobody reads the bool result, so
  // the dialog stays usable whether or not a window opened.
  Task<bool> opening = launchUrl(std::string(uri), LaunchMode::externalApplication);
  spawn(opening, "nopay settings link");
}

}  // namespace

// Callers choose colours, border, radius and shadows through `look`; width limit, padding and
// margin are fixed here, so dialogs drawn with this frame keep the same proportions.
Widget nopayDialogFrame(BoxDecoration look, Widget content) {
  return DialogCard({.maxWidth = 360,
                     .padding = EdgeInsets::all(22),
                     .margin = EdgeInsets::all(20),
                     .decoration = std::move(look),
                     .child = std::move(content)});
}

// Logs "shown" first, then one event for each tap on the settings button, and last "retry" or
// "close". For the location issue the last event can only be "close", because neither of its
// buttons answers true.
Task<bool> NopayDialogs::sysext(BuildContext& context, NopayUiEvents& events,
                                NopaySysextIssue issue) {
  // Two branches cover the whole enum: any issue other than approval gets the location texts, keys
  // and settings address.
  const bool approval = issue == NopaySysextIssue::approval;
  // The wire name goes into the events and also into the dialog's key, so changing it changes
  // both.
  const std::string wire = nopaySysextWire(issue);
  events.error("sysext", wire, "shown");
  // The callbacks are copied into the dialog's builder, so they capture this pointer by value.
  NopayUiEvents* ev = &events;
  NopayDialogAction open{.label = npTr("sysext_open_settings")};
  if (approval) {
    open.key = "nopay-sysext-open-settings";
    // Sets `stay` and no `answer`, so the dialog is still there when the user comes back from the
    // settings and can then press retry.
    open.stay = [ev, wire] {
      ev->error("sysext", wire, "open_settings");
      nopayTryOpen(nopaySysextSettingsUri);
    };
  } else {
    open.key = "nopay-sysext-open-applications";
    open.stay = [ev, wire] {
      ev->error("sysext", wire, "open_applications");
      nopayTryOpen(nopaySysextApplicationsUri);
    };
  }
  // The second button decides the result: retry answers true for an approval, while the location
  // dialog's OK answers false and merely closes it.
  NopayDialogAction second = approval
                                 ? NopayDialogAction{"nopay-sysext-retry", npTr("sysext_retry"),
                                                     NopayDialogLook::filled, true, nullptr}
                                 : NopayDialogAction{"nopay-sysext-ok", npTr("sysext_ok"),
                                                     NopayDialogLook::filled, false, nullptr};
  Task<bool> asking = nopayAsk(
      context, "nopay-sysext-" + wire,
      approval ? npTr("sysext_approval_title") : npTr("sysext_location_title"),
      approval ? npTr("sysext_approval_text") : npTr("sysext_location_text"), {open, second});
  const bool retry = co_await asking;
  events.error("sysext", wire, retry ? "retry" : "close");
  co_return retry;
}

// The user may open the settings any number of times before deciding; each tap is logged between
// "dialog_shown" and the final "retry" or "close".
Task<bool> NopayDialogs::permission(BuildContext& context, NopayUiEvents& events) {
  events.error("permission", "os_denied", "dialog_shown");
  NopayUiEvents* ev = &events;
  NopayDialogAction open{.key = "nopay-perm-open-settings", .label = npTr("perm_open_settings")};
  open.stay = [ev] {
    ev->error("permission", "os_denied", "open_settings");
    // This desktop has no such settings page; the call answers false and opens nothing.
    Task<bool> opening = openVpnPermissionSettings();
    // `stay` is a plain function and cannot wait, so the task is handed to spawn.
    spawn(opening, "nopay permission settings");
  };
  // The list order is the order of the buttons: settings, cancel, allow. Only allow answers true;
  // cancel and a tap outside both end as "close".
  Task<bool> asking =
      nopayAsk(context, "nopay-permission-dialog", npTr("perm_title"), npTr("perm_text"),
               {open,
                {"nopay-perm-close", tr("cancel"), NopayDialogLook::plain, false, nullptr},
                {"nopay-perm-retry", npTr("perm_allow"), NopayDialogLook::filled, true, nullptr}});
  const bool retry = co_await asking;
  events.error("permission", "os_denied", retry ? "retry" : "close");
  co_return retry;
}

// ConfirmTexts is filled by position and starts with six strings in a row: title, text, action,
// confirm key, cancel key, dialog key. Swapping two of them still compiles, so check the order
// when editing.
Task<bool> NopayDialogs::stopVpn(BuildContext& context, NopayUiEvents& events) {
  return _confirm(context, events,
                  {npTr("stop_vpn_title"), npTr("stop_vpn_text"), npTr("stop_vpn_action"),
                   "nopay-stop-vpn-confirm", "nopay-stop-vpn-cancel", "nopay-stop-vpn-dialog",
                   NpSheet::stopDialog});
}

// Runs the same flow as stopVpn; its own NpSheet value keeps the two questions apart in the
// events.
Task<bool> NopayDialogs::stopPick(BuildContext& context, NopayUiEvents& events) {
  return _confirm(context, events,
                  {npTr("stop_pick_title"), npTr("stop_pick_text"), npTr("stop_pick_action"),
                   "nopay-stop-pick-confirm", "nopay-stop-pick-cancel", "nopay-stop-pick-dialog",
                   NpSheet::stopPickDialog});
}

// Opening and closing events carry the same sheet value, so they can be paired. `texts` is taken
// by value because stopVpn and stopPick pass a temporary and return the task without waiting for
// it.
Task<bool> NopayDialogs::_confirm(BuildContext& context, NopayUiEvents& events,
                                  ConfirmTexts texts) {
  events.sheetOpened(texts.sheet);
  Task<bool> asking =
      nopayAsk(context, texts.dialogKey, texts.title, texts.text,
               {{texts.cancelKey, tr("cancel"), NopayDialogLook::plain, false, nullptr},
                {texts.key, texts.action, NopayDialogLook::filled, true, nullptr}});
  const bool confirmed = co_await asking;
  events.sheetClosed(texts.sheet, confirmed ? "confirm" : "cancel");
  co_return confirmed;
}

// The key comes from `kind` alone, so two messages of one kind share a key even when their texts
// differ, as two "restored" messages with different times do.
void NopaySnackbars::show(BuildContext& context, NopayUiEvents& events, const std::string& kind,
                          const std::string& text, std::chrono::milliseconds duration) {
  SnackBarHostState* host = snackBarsOf(context);
  if (host == nullptr) return;
  // Starts false, so the event is logged only if the host reports that it really queued the
  // message.
  bool added = false;
  host->showQueued({.key = Key("nopay-snackbar-" + kind), .message = text, .duration = duration},
                   &added);
  // The same snack bar already showing or waiting is not shown, nor logged, twice.
  if (added) events.snackbar(kind);
}

void NopaySnackbars::keepFailed(BuildContext& context, NopayUiEvents& events) {
  show(context, events, "keep_failed", npTr("snack_keep_failed"));
}

void NopaySnackbars::keepBusy(BuildContext& context, NopayUiEvents& events) {
  show(context, events, "keep_busy", npTr("snack_keep_busy"));
}

// The countdown is formatted once, at the call; the text does not tick down while the snack bar is
// visible.
void NopaySnackbars::restored(BuildContext& context, NopayUiEvents& events, int64_t secondsLeft) {
  show(context, events, "restored", npTr("snack_restored", {{"time", npCountdown(secondsLeft)}}));
}

// Picks one of four texts from `wanted` and `entryHome`, all logged under one kind. With `wanted`
// set and `entryHome` false, for example, it shows snack_entry_failed_other_near for 7 seconds.
void NopaySnackbars::pairFailedSingle(BuildContext& context, NopayUiEvents& events,
                                      const std::string& country, bool entryHome,
                                      const std::optional<std::string>& wanted) {
  // Tests presence, not content: an empty string still counts as a wanted country. Without one the
  // default 4 seconds apply.
  if (!wanted) {
    const TrNamedArgs args{{"country", country}};
    show(context, events, "pair_failed_single",
         entryHome ? tr("nopay.a2c.snack_entry_failed", args)
                   : tr("nopay.a2c.snack_entry_failed_near", args));
    return;
  }
  const TrNamedArgs args{{"wanted", *wanted}, {"country", country}};
  show(context, events, "pair_failed_single",
       entryHome ? tr("nopay.a2c.snack_entry_failed_other", args)
                 : tr("nopay.a2c.snack_entry_failed_other_near", args),
       kNopaySnackLong);
}

void NopaySnackbars::pairConnected(BuildContext& context, NopayUiEvents& events, bool entryHome) {
  show(context, events, "pair_connected", entryHome ? npTr("snack_pair") : npTr("snack_pair_near"));
}

// Names both the wanted country and the one actually in use, and stays for 7 seconds instead of
// the default 4.
void NopaySnackbars::exitChanged(BuildContext& context, NopayUiEvents& events,
                                 const std::string& country, const std::string& wanted) {
  show(context, events, "exit_changed",
       tr("nopay.a2c.snack_exit_changed", {{"wanted", wanted}, {"country", country}}),
       kNopaySnackLong);
}

void NopaySnackbars::permissionDenied(BuildContext& context, NopayUiEvents& events) {
  show(context, events, "permission_denied", npTr("snack_permission"));
}

}  // namespace quelvo
