/*
 * Shows what a share invitation offers and lets the user claim it. The widget carries just the
 * token; its state loads the preview, and build picks one of four bodies from the loading flag,
 * the sign-in state and the preview. Accepting claims the share, sends the event, reloads the
 * services and clears the stored token before the page closes with true. Dismissing clears the
 * token as well and closes with false. Both ways end in _pop, which lets only the first of them
 * close the page.
 */
#include "pages/accept_share_page.h"

#include <glib.h>

#include <any>
#include <optional>

#include "foundation/regex.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/service_share.h"
#include "pages/load_answer.h"
#include "pages/share_card.h"
#include "pages/signed_in_load_state.h"
#include "services/my_api/my_api.h"
#include "services/my_api/share_request.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/share_links.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/account/account_accents.h"
#include "widgets/account/account_page_frame.h"
#include "widgets/account/close_page_frame.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/busy_primary_button.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/icon_mark.h"
#include "widgets/primary_loading.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Declared ahead because the widget names its state as a template argument, while the state needs
// the complete widget to read the token.
class AcceptSharePageState;

class AcceptSharePage : public StatefulOf<AcceptSharePage, AcceptSharePageState> {
 public:
  explicit AcceptSharePage(std::string t) : token(std::move(t)) {}
  std::string token;
  std::string typeName() const override { return "AcceptSharePage"; }
};

// Sends the claim's event, reloads the services and forgets the token.
Task<void> finishAcceptedShare(ShareClaimResult claim) {
  // claim is taken by value, so the coroutine owns it across the waits below.
  AppActionEvents::send("share_invite_accepted",
                        {{"share_id", claim.shareId},
                         {"scope", std::string(shareScopeName(claim.scope))},
                         {"services", static_cast<int64_t>(claim.serviceIds.size())}});
  Task<void> refreshing = ActiveServicesCacheService::requestRefresh();
  co_await refreshing;
  // Comes last, so the token stays pending until the reload of the services has finished.
  Task<void> clearing = ShareLinks::instance().clearPendingToken();
  co_await clearing;
}

Widget acceptShareCentered(const std::string& text) {
  return Column({SizedBox(0, 48), PrimaryLoading(28, Key("accept-share-loading")),
                 AccountBodyText(text, Key("accept-share-checking"))},
                {.crossAxisAlignment = CrossAxisAlignment::center,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 16});
}

Widget acceptShareLogoMark(IconData icon, bool danger) {
  return AccountMark(icon, danger ? kDangerColor : kAccountAccent, Key("accept-share-mark"));
}

// A service without protocols gets the location line alone. Otherwise the first
// kAcceptShareProtocols names are joined on a second line and the rest are left out without a
// mark: with a limit of 2, the names A, B and C give "A · B".
Widget acceptShareServiceRow(const SharedServiceSummary& service) {
  Widgets lines{Text(service.location, {.style = {.size = 15.0, .color = Colors::white},
                                        .maxLines = 1,
                                        .overflow = TextOverflow::ellipsis})};
  if (!service.protocols.empty()) {
    std::string protocols;
    for (std::size_t i = 0; i < service.protocols.size() && i < kAcceptShareProtocols; ++i) {
      // The separator goes before each name but the first, so none is left at the end.
      if (i > 0) protocols += " · ";
      protocols += service.protocols[i];
    }
    lines.push_back(Text(protocols, {.style = {.size = 12.5, .color = app_colors::cardText},
                                     .maxLines = 1,
                                     .overflow = TextOverflow::ellipsis}));
  }
  return Semantics(
      {.role = SemanticsRole::group,
       .label = service.location,
       .child =
           Row({Icon(Icons::public_, {.size = 20, .color = kAccountAccent}),
                Expanded(Column(std::move(lines), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                   .mainAxisSize = MainAxisSize::min,
                                                   .spacing = 2}))},
               {.key = Key("accept-share-service-" + service.id), .spacing = 12})});
}

// Signed out the sign-in body shows at once; no preview is asked for.
class AcceptSharePageState : public SignedInLoadState<AcceptSharePage> {
 public:
  AcceptSharePageState() : SignedInLoadState("share preview") {}

  // The order of the tests matters. Loading hides everything else, and a preview is shown only
  // while signed in: if auth() no longer holds, the sign-in body appears even though _preview is
  // still set. Signed in without a preview means that the load failed.
  Widget build(BuildContext&) override {
    Widgets children;
    if (_loading) {
      children = {acceptShareCentered(tr("accept_checking"))};
    } else if (MyAPI::auth() && _preview) {
      children = _previewBody();
    } else if (MyAPI::auth()) {
      children = _errorBody();
    } else {
      children = _signInBody();
    }
    return ClosePageFrame(
        Key("accept-share-page"), Key("accept-share-close"),
        [this] { spawn(_dismiss(), "share dismiss"); }, std::move(children));
  }

 private:
  // Reads _preview without a test. It is called only from _previewBody, which build picks only
  // when a preview is there.
  Widget _avatar() {
    return Semantics({.label = _preview->ownerEmailMasked,
                      .child = IconMark(72, {.color = kAccountAccent, .circle = true},
                                        Text(acceptShareAvatarLetter(_preview->ownerEmailMasked),
                                             {.style = {.family = std::string("Raleway"),
                                                        .size = 30.0,
                                                        .weight = FontWeight::bold,
                                                        .color = Colors::white}}),
                                        Key("accept-share-avatar"))});
  }

  // An account share starts with a line that counts all its services, not just those listed. After
  // at most kAcceptShareRows rows, a last line gives the number left out: 8 services with a limit
  // of 5 show five rows and "+3".
  Widget _servicesCard() {
    const SharePreview& preview = *_preview;
    Widgets rows;
    if (preview.scope == ShareScope::account) {
      rows.push_back(
          Text(tr("accept_scope_account", {{"count", std::to_string(preview.services.size())}}),
               {.key = Key("accept-share-scope"),
                .style = {
                    .size = 13.5, .weight = FontWeight::semiBold, .color = app_colors::cardText}}));
    }
    for (std::size_t i = 0; i < preview.services.size() && i < kAcceptShareRows; ++i)
      rows.push_back(acceptShareServiceRow(preview.services[i]));
    // The sizes are unsigned, so the subtraction is done only after this test; with fewer services
    // than the limit it would wrap to a huge number.
    if (preview.services.size() > kAcceptShareRows) {
      rows.push_back(Text("+" + std::to_string(preview.services.size() - kAcceptShareRows),
                          {.key = Key("accept-share-more"),
                           .style = {.size = 14.0, .color = app_colors::cardText}}));
    }
    return ShareCard(Key("accept-share-services"), std::move(rows), 12);
  }

  Widgets _previewBody() {
    const SharePreview& preview = *_preview;
    Widgets children{
        _avatar(),
        AccountTitleText(
            tr(preview.scope == ShareScope::account ? "accept_title_account" : "accept_title",
               {{"owner", preview.ownerEmailMasked}}),
            Key("accept-share-title")),
        _servicesCard(),
        Row({Icon(app_icons::verifiedUser, {.size = 20, .color = app_colors::cardText}),
             Expanded(AccountBodyText(tr("accept_rights"), Key("accept-share-rights"),
                                      TextAlign::start))},
            {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 10})};
    // With a preview on screen this is the message of a failed claim. The buttons stay below it,
    // so the user can try again.
    if (_error) children.push_back(AccountErrorBox(*_error, Key("accept-share-error")));
    if (_accepted) {
      children.push_back(Row({Icon(Icons::checkCircle, {.size = 22, .color = kAccountSuccess}),
                              Flexible(Text(tr("accept_success"),
                                            {.style = {.size = 15.0, .color = kAccountSuccess}}))},
                             {.key = Key("accept-share-success"),
                              .mainAxisAlignment = MainAxisAlignment::center,
                              .spacing = 8}));
      // After a successful claim the page ends with the success line: accept and later are no
      // longer offered while it waits to close.
      return children;
    }
    children.push_back(BusyPrimaryButton(_accepting, Key("accept-share-accepting"),
                                         {.key = Key("accept-share-accept"),
                                          .text = tr("accept_button"),
                                          .onPressed = [this] { spawn(_accept(), "claim"); }}));
    // Stays empty while a claim runs, so this button can't dismiss the page under it. The close
    // button of the frame still can, which is why _accept tests _closed later.
    std::function<void()> later;
    if (!_accepting) later = [this] { spawn(_dismiss(), "share dismiss"); };
    children.push_back(PlainOutlinedButton(Key("accept-share-later"), tr("accept_later"), later));
    return children;
  }

  // Falls back to the general text for an invalid invitation when no failure message was stored.
  Widgets _errorBody() {
    const std::string text = _error ? *_error : tr("accept_invalid");
    // A group named by the failure, so its "close" is told apart from the app bar's.
    return {Semantics(
        {.role = SemanticsRole::group,
         .label = text,
         .child = Column(
             {acceptShareLogoMark(app_icons::linkOff, true),
              AccountBodyText(text, Key("accept-share-error")),
              PrimaryTextButton({.key = Key("accept-share-error-close"),
                                 .text = tr("close"),
                                 .onPressed = [this] { spawn(_dismiss(), "share dismiss"); }})},
             {.crossAxisAlignment = CrossAxisAlignment::center,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 16})})};
  }

  Widgets _signInBody() {
    return {acceptShareLogoMark(app_icons::gift, false),
            AccountBodyText(tr("accept_login_first"), Key("accept-share-login-first")),
            PrimaryTextButton({.key = Key("accept-share-login"),
                               .text = tr("accept_login_button"),
                               .onPressed = [this] { spawn(_signIn(), "share sign-in"); }}),
            PlainOutlinedButton(Key("accept-share-later"), tr("accept_later"),
                                [this] { spawn(_dismiss(), "share dismiss"); })};
  }

  // Signed out, it only ends the loading state, which lets build show the sign-in body. Otherwise
  // takeLoadAnswer puts the answer into the loading flag, the preview and the error, all in one
  // setState.
  Task<void> _load() override {
    if (!MyAPI::auth()) {
      setState([this] { _loading = false; });
      co_return;
    }
    const Alive alive = this->alive();
    Task<DataOrFailure<SharePreview>> loading = ShareApi::previewShareInvite(widget().token);
    const DataOrFailure<SharePreview> result = co_await loading;
    // alive is a local copy and is tested first, because mounted() is a call on this and the state
    // may be gone after the wait.
    if (!alive || !mounted()) co_return;
    setState([&] { takeLoadAnswer(result, _loading, _preview, _error); });
  }

  // Does nothing while a claim runs or after one succeeded, so a second press sends no second
  // claim. The message of an earlier failure is removed before the new try.
  Task<void> _accept() {
    if (_accepting || _accepted) co_return;
    setState([this] {
      _accepting = true;
      _error.reset();
    });
    const Alive alive = this->alive();
    Task<DataOrFailure<ShareClaimResult>> claiming = ShareApi::claimShareInvite(widget().token);
    const DataOrFailure<ShareClaimResult> result = co_await claiming;
    // A page closed meanwhile ignores the answer; the token stays pending.
    if (!alive || !mounted()) co_return;
    if (!result.isSuccess()) {
      // Ends the busy state so that the button works again. The token isn't cleared on this path,
      // so the invitation stays pending.
      setState([&] {
        _accepting = false;
        _error = result.message()->display();
      });
      co_return;
    }
    // _accepting remains true during this step, so the button stays busy until the token is
    // cleared, not just until the claim is answered.
    Task<void> finishing = finishAcceptedShare(*result.value());
    co_await finishing;
    // The user may have closed the page during the wait. A closed page can still be mounted for a
    // while, so _closed is tested too, and no success line appears on it.
    if (!alive || !mounted() || _closed) co_return;
    setState([this] {
      _accepting = false;
      _accepted = true;
    });
    // Leaves the success line on screen for a moment. If the user closes the page meanwhile, the
    // call to _pop below finds _closed set and does nothing.
    Task<void> waiting = sleep(kAcceptShareCloseDelay);
    co_await waiting;
    if (!alive || !mounted()) co_return;
    _pop(true);
  }

  // _dismissing is set before the wait, so a second press while the token is being cleared sends
  // no second event. _closed alone wouldn't do, since it is set only in _pop.
  Task<void> _dismiss() {
    if (_closed || _dismissing) co_return;
    _dismissing = true;
    // Signed out is tested first and wins over a preview that is still held. Signed in, a page
    // without a preview counts as "invalid".
    const char* state = !MyAPI::auth() ? "signed_out" : (_preview ? "preview" : "invalid");
    // Signed out too: the anonymous queue takes it.
    AppActionEvents::send("share_invite_declined", {{"state", state}}, /*anywhere=*/true);
    const Alive alive = this->alive();
    Task<void> clearing = ShareLinks::instance().clearPendingToken();
    co_await clearing;
    if (!alive || !mounted()) co_return;
    _pop(false);
  }

  // Accepting and dismissing can overlap, and a second pop could take away the page below. The
  // first call therefore sets _closed and later ones return. The result travels as a std::any that
  // holds a bool.
  void _pop(bool result) {
    if (_closed) return;
    _closed = true;
    // The page goes 900 ms after its success line: the page below keeps the word.
    if (result)
      MyNavigator::popWithNotice(context(), Key("accept-share-done"), tr("accept_success"),
                                 std::any(result));
    else
      MyNavigator::pop(context(), std::any(result));
  }

  bool _accepting = false;
  bool _accepted = false;
  bool _dismissing = false;
  // Set once by _pop and never reset; from then on the page is on its way out, even if still
  // mounted.
  bool _closed = false;
  std::optional<SharePreview> _preview;
  // Filled by a failed load or a failed claim. Without a preview it is the text of the error body;
  // with one it appears in a box above the buttons.
  std::optional<std::string> _error;
};

}  // namespace

// Picks the first letter or digit of the masked address, in upper case: "q***" gives "Q". Invalid
// UTF-8, or a text with nothing left after the filter, gives "?".
std::string acceptShareAvatarLetter(const std::string& ownerEmailMasked) {
  // Compiled on the first call and kept for the life of the process. The text is validated before
  // use, because g_utf8_get_char requires valid UTF-8.
  static const auto* pattern = new Result<Regex>(Regex::compile("[^A-Za-zА-Яа-я0-9]"));
  if (!pattern->ok() || !g_utf8_validate(ownerEmailMasked.data(),
                                         static_cast<gssize>(ownerEmailMasked.size()), nullptr))
    return "?";
  const std::string kept = pattern->value().replace(ownerEmailMasked, "");
  if (kept.empty()) return "?";
  const gunichar upper = g_unichar_toupper(g_utf8_get_char(kept.c_str()));
  // g_unichar_to_utf8 writes at most 6 bytes and no terminator. The zeroed array of 8 supplies it,
  // so out can be returned as a C string.
  char out[8] = {};
  g_unichar_to_utf8(upper, out);
  return out;
}

Widget MakeAcceptSharePage(const std::string& token) { return make<AcceptSharePage>(token); }

}  // namespace quelvo
