/*
 * Shows why the trial cannot start or continue and turns the user's tap into an action for the
 * caller. An error becomes a kind through nopayUnavailableFor, the kind becomes a look (icon,
 * texts, button set), and NopayUnavailableBody builds the rows from that look. Each show function
 * logs the opening, awaits the sheet, maps a close without a value to `dismissed`, then logs the
 * closing. The actions are only answered here; retrying or signing in is left to the caller. The
 * other-account sheet follows the same path with its own action type and decides how much of the
 * account hint may be shown.
 */
#include "features/nopay/screens/nopay_unavailable_sheets.h"

#include <any>
#include <functional>
#include <utility>

#include "features/nopay/nopay_palette.h"
#include "features/nopay/screens/nopay_sheet_kit.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// The button sets a look can ask for. Several kinds share one: used, ipLimit and attemptsExhausted
// all take account, while busy and later take wait.
enum class NopayUnavailableButtons { account, wait, retry, otherVpn };

// What a kind looks like, apart from who is signed in. The blocking flag affects only the header's
// accent: orange when true, blue when false.
struct NopayUnavailableLook {
  IconData icon;
  bool blocking = false;
  std::string title;
  std::string text;
  NopayUnavailableButtons buttons = NopayUnavailableButtons::wait;
};

// The errors that open an unavailable sheet, by what the error asks to show.
constexpr std::pair<NopayErrorAction, NopayUnavailableKind> kNopayUnavailableOfAction[] = {
    {NopayErrorAction::showUsed, NopayUnavailableKind::used},
    {NopayErrorAction::showBusy, NopayUnavailableKind::busy},
    {NopayErrorAction::showIpLimit, NopayUnavailableKind::ipLimit},
    {NopayErrorAction::showAttemptsExhausted, NopayUnavailableKind::attemptsExhausted},
    {NopayErrorAction::showHosting, NopayUnavailableKind::hosting},
};

// The results are filled by position, so their values must follow the field order of
// NopayUnavailableLook. weekAvailable matters for `used` alone, where it swaps the text and leaves
// title and buttons as they are.
NopayUnavailableLook nopayUnavailableLook(NopayUnavailableKind kind, bool weekAvailable) {
  using K = NopayUnavailableKind;
  using B = NopayUnavailableButtons;
  switch (kind) {
    case K::used:
      return {app_icons::history, false, npTr("used_title"),
              weekAvailable ? npTr("used_text_week") : npTr("used_text"), B::account};
    case K::otherVpn:
      return {app_icons::vpnLock, true, npTr("other_vpn_title"), npTr("other_vpn_text"),
              B::otherVpn};
    case K::hosting:
      return {app_icons::server, true, npTr("hosting_title"), npTr("hosting_text"), B::retry};
    case K::busy:
      return {app_icons::hourglass, false, npTr("busy_title"), npTr("busy_text"), B::wait};
    case K::ipLimit:
      return {app_icons::block, true, npTr("ip_limit_title"), npTr("ip_limit_text"), B::account};
    case K::attemptsExhausted:
      return {app_icons::block, true, npTr("attempts_title"), npTr("attempts_text"), B::account};
    // Leaves the switch for the return below, which is also the answer for a value outside the
    // enum.
    case K::later:
      break;
  }
  return {app_icons::clock, false, npTr("later_title"), npTr("later_text"), B::wait};
}

}  // namespace

// The name is looked up by the member's position, so this array must keep the enum's declaration
// order and length: busy is member 3 and reads "busy". A member added or moved in the enum needs
// the same change here, and the result also ends up in the sheet's key.
std::string nopayUnavailableKindName(NopayUnavailableKind kind) {
  static constexpr const char* kNames[] = {"used",    "otherVpn",          "hosting", "busy",
                                           "ipLimit", "attemptsExhausted", "later"};
  return kNames[static_cast<size_t>(kind)];
}

// Indexed by position like the kind names, so it must stay in step with NopayUnavailableAction.
// These strings are what the closing event carries.
std::string nopayUnavailableActionName(NopayUnavailableAction action) {
  static constexpr const char* kNames[] = {"signin", "signup", "retry", "dismissed"};
  return kNames[static_cast<size_t>(action)];
}

// Coarser than the kinds: attemptsExhausted is logged as ipLimit, and later as busy. The sheet's
// key still tells them apart, since it is built from the kind's own name.
NpUnavailable nopayUnavailableReasonOf(NopayUnavailableKind kind) {
  using K = NopayUnavailableKind;
  switch (kind) {
    case K::used:
      return NpUnavailable::used;
    case K::otherVpn:
      return NpUnavailable::otherVpn;
    case K::hosting:
      return NpUnavailable::hosting;
    case K::ipLimit:
    case K::attemptsExhausted:
      return NpUnavailable::ipLimit;
    case K::busy:
    case K::later:
      break;
  }
  return NpUnavailable::busy;
}

// Looks the error's action up in the table above. An action without a row gives none, meaning this
// error opens no unavailable sheet. No row yields otherVpn or later, so those kinds have to be
// chosen by the caller directly.
std::optional<NopayUnavailableKind> nopayUnavailableFor(const NopayError& error) {
  const NopayErrorAction wanted = error.action();
  for (const auto& [action, kind] : kNopayUnavailableOfAction) {
    if (action == wanted) return kind;
  }
  return std::nullopt;
}

Widget NopayUnavailableBody(NopayUnavailableBodyOptions o) {
  // The options are captured by value, so a rebuild works on the same kind and sign-in state;
  // unlike the sign-in sheet, this one does not follow the engine while open.
  return Builder([o](BuildContext& context) {
    const auto close = nopayCloser(context);
    // Makes a tap handler for one action. It captures the closer and the action by value, because
    // the handler runs long after this build has returned.
    const auto choose = [close](NopayUnavailableAction a) {
      return [close, a] { close(std::any(a)); };
    };
    using A = NopayUnavailableAction;
    // The plain close, on the account sheet once signed in and always on the waiting one.
    const auto okButton = [&] {
      return NopayPrimaryButton(
          {.key = Key("nopay-unavailable-ok"), .label = npTr("ok"), .onTap = choose(A::dismissed)});
    };
    const NopayUnavailableLook look = nopayUnavailableLook(o.kind, o.weekAvailable);
    Widgets rows;
    rows.push_back(
        NopaySheetHeader({.icon = look.icon,
                          .title = look.title,
                          .accent = look.blocking ? nopay_palette::orange : nopay_palette::blue}));
    rows.push_back(nopaySheetText(look.text));
    switch (look.buttons) {
      case NopayUnavailableButtons::account:
        // Someone signed in has no use for login or sign-up, so a single OK that answers
        // `dismissed` takes their place.
        if (o.signedIn) {
          rows.push_back(okButton());
        } else {
          rows.push_back(NopayPrimaryButton({.key = Key("nopay-unavailable-login"),
                                             .label = npTr("login"),
                                             .onTap = choose(A::signin)}));
          rows.push_back(NopayOutlineButton({.key = Key("nopay-unavailable-signup"),
                                             .label = npTr("sign_up"),
                                             .onTap = choose(A::signup)}));
        }
        break;
      case NopayUnavailableButtons::wait:
        rows.push_back(okButton());
        // Waiting is the main advice here, so login is offered as a quiet second button, and only
        // to a guest.
        if (!o.signedIn) {
          rows.push_back(NopayQuietButton({.key = Key("nopay-unavailable-login"),
                                           .label = npTr("login"),
                                           .onTap = choose(A::signin)}));
        }
        break;
      case NopayUnavailableButtons::retry:
        rows.push_back(NopayPrimaryButton({.key = Key("nopay-unavailable-retry"),
                                           .label = npTr("try_again"),
                                           .onTap = choose(A::retry)}));
        break;
      case NopayUnavailableButtons::otherVpn:
        // Continuing past the other-VPN notice answers `retry`, the same action as the try-again
        // button; the caller tells them apart by the kind it asked for.
        rows.push_back(NopayPrimaryButton({.key = Key("nopay-other-vpn-continue"),
                                           .label = npTr("other_vpn_go"),
                                           .onTap = choose(A::retry)}));
        break;
    }
    // The two waiting kinds get no cancel row, since their OK button already answers `dismissed`.
    if (o.kind != NopayUnavailableKind::busy && o.kind != NopayUnavailableKind::later) {
      rows.push_back(NopayQuietButton({.key = Key("nopay-unavailable-cancel"),
                                       .label = npTr("cancel"),
                                       .onTap = choose(A::dismissed)}));
    }
    return nopaySheetColumn(Key("nopay-unavailable-" + nopayUnavailableKindName(o.kind)),
                            std::move(rows));
  });
}

// The engine is taken by reference and its events are used after the wait, so it must live until
// the task ends.
Task<NopayUnavailableAction> showNopayUnavailable(BuildContext& context, NopayEngine& engine,
                                                  NopayUnavailableKind kind, bool weekAvailable) {
  NopayUiEvents& events = engine.ui();
  // Only the other-VPN notice is logged as a sheet of its own; the same value is reused for the
  // closing event so that the pair matches.
  const NpSheet sheet =
      kind == NopayUnavailableKind::otherVpn ? NpSheet::otherVpn : NpSheet::unavailable;
  const NpUnavailable reason = nopayUnavailableReasonOf(kind);
  events.sheetOpened(sheet);
  events.screen(NpScreen::a11, std::string(nopayWire(reason)));
  events.unavailable(reason);
  // Sign-in state is read once, at opening, and decides the buttons for the sheet's whole life.
  const NopayUnavailableBodyOptions body{
      .kind = kind, .signedIn = engine.view().signedIn, .weekAvailable = weekAvailable};
  Task<std::optional<NopayUnavailableAction>> showing = showNopaySheet<NopayUnavailableAction>(
      context, [body](BuildContext&) { return NopayUnavailableBody(body); });
  // Closing by the barrier, a drag or back brings no value, which becomes `dismissed` here; the
  // log and the caller therefore see the same answer as for the cancel button.
  const NopayUnavailableAction action =
      (co_await showing).value_or(NopayUnavailableAction::dismissed);
  events.sheetClosed(sheet, nopayUnavailableActionName(action));
  co_return action;
}

// Chooses between the general text and the one naming the account. A hint of "  ab***  " is
// trimmed and shown as "ab***"; "abcd" has no mask and gives the general text, as do a missing
// hint and one of blanks only.
std::string nopayOtherAccountText(const std::optional<std::string>& accountHint,
                                  const std::optional<std::string>& hintKind) {
  const std::string hint = accountHint ? trimText(*accountHint) : std::string();
  // Tested before the hint itself, so this kind gets its fixed wording even when the hint is empty
  // or unmasked, and the hint's own text is not used. An absent kind simply compares unequal.
  if (hintKind == "apple_private") {
    return npTr("other_account_text_named", {{"account", npTr("other_account_apple_private")}});
  }
  // A full address is the account holder's own; only a masked one may be shown.
  if (hint.empty() || hint.find("***") == std::string::npos) return npTr("other_account_text");
  return npTr("other_account_text_named", {{"account", hint}});
}

Widget NopayOtherAccountBody(NopayOtherAccountBodyOptions o) {
  return Builder([o](BuildContext& context) {
    const auto close = nopayCloser(context);
    using A = NopayOtherAccountAction;
    Widgets rows;
    rows.push_back(NopaySheetHeader({.icon = app_icons::accountCircle,
                                     .title = npTr("other_account_title"),
                                     .accent = nopay_palette::orange}));
    // The raw hint goes through nopayOtherAccountText and nowhere else in this body, which keeps
    // the masking rule in one place.
    rows.push_back(nopaySheetText(nopayOtherAccountText(o.accountHint, o.hintKind)));
    rows.push_back(NopayPrimaryButton({.key = Key("nopay-other-account-signin"),
                                       .label = npTr("other_account_signin"),
                                       .onTap = [close] { close(std::any(A::signin)); }}));
    rows.push_back(NopayQuietButton({.key = Key("nopay-other-account-cancel"),
                                     .label = npTr("cancel"),
                                     .onTap = [close] { close(std::any(A::dismissed)); }}));
    return nopaySheetColumn(Key("nopay-other-account"), std::move(rows));
  });
}

Task<NopayOtherAccountAction> showNopayOtherAccount(BuildContext& context, NopayEngine& engine,
                                                    NopayAccountHint hint) {
  NopayUiEvents& events = engine.ui();
  // Shares the sheet value of the unavailable sheet; the "other_account" detail on the screen
  // event is what separates the two in the log.
  events.sheetOpened(NpSheet::unavailable);
  events.screen(NpScreen::a11, std::string("other_account"));
  const NopayOtherAccountBodyOptions body{.accountHint = hint.hint, .hintKind = hint.kind};
  Task<std::optional<NopayOtherAccountAction>> showing = showNopaySheet<NopayOtherAccountAction>(
      context, [body](BuildContext&) { return NopayOtherAccountBody(body); });
  const NopayOtherAccountAction action =
      (co_await showing).value_or(NopayOtherAccountAction::dismissed);
  events.sheetClosed(NpSheet::unavailable,
                     action == NopayOtherAccountAction::signin ? "signin" : "dismissed");
  co_return action;
}

}  // namespace quelvo
