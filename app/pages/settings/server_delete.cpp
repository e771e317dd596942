/*
 * Builds the delete sections of the settings page and runs the two deletions behind them. A press
 * spawns a coroutine that asks for confirmation, marks its section busy through
 * page_.operationChanged, calls the backend, then refreshes the services cache and closes the
 * page. A refused call clears the busy flag and puts an error line above the button instead. The
 * object only borrows its page, so after a suspension the page's Alive token is tested before
 * page_ or a flag is touched again. The guard dialog can also turn a VPN deletion into a change of
 * location or a plain close of the page.
 */
#include "pages/settings/server_delete.h"

#include <limits>

#include "localization/translations.h"
#include "pages/settings/server_change_ip.h"
#include "services/my_api/external_server_api.h"
#include "services/my_api/service_api.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/whole_decimal.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/dialogs/dialog_card_ground.h"
#include "widgets/navigator.h"
#include "widgets/primary_loading.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr const char* kOffIcon = "images/buttons/server_settings/off.png";
// An infinite width makes a button take all the width its parent allows.
constexpr double kFullWidth = std::numeric_limits<double>::infinity();
constexpr Color kDarkRed = Color::argb(0xFF8E1B1B);
// The first byte is the alpha: 0x66 is 102 of 255, so the border is drawn at 40 percent.
constexpr Color kDangerBorder = Color::argb(0x66FF8A80);

Widget errorLine(const std::string& text, const char* key) {
  // The 8 at the bottom keeps the message off the button or spinner that follows it in the column.
  return Padding(EdgeInsets::only(0, 0, 0, 8),
                 Text(text, {.key = Key(key),
                             .style = {.size = 14, .color = app_colors::errorText, .height = 1.35},
                             .align = TextAlign::center}));
}

// Both delete sections use this button, so a change of its look reaches the two of them; they
// differ in key, text and callback.
Widget dangerButton(const char* key, std::string text, std::function<void()> onPressed) {
  return TextByIconButton({.key = Key(key),
                           .text = std::move(text),
                           .onPressed = std::move(onPressed),
                           .backgroundColor = kDarkRed,
                           .borderColor = kDangerBorder,
                           .width = kFullWidth,
                           .iconAsset = std::string(kOffIcon)});
}

Widget loading() { return Center(PrimaryLoading(28)); }

// One colour drives the icon, the label and, at half opacity, the border. The label may wrap to
// two lines because two of these buttons share the width of the banner.
Widget sideButton(const char* key, IconData icon, Color color, std::string label,
                  std::function<void()> onPressed) {
  return Pressable(
      {.key = Key(key),
       .onPressed = std::move(onPressed),
       .focusRadius = 12,
       .child = Container(
           {.padding = EdgeInsets::symmetric(8, 10),
            .decoration = BoxDecoration{.border = {.width = 1, .color = color.withOpacity(0.5)},
                                        .radius = BorderRadius::circular(12)},
            .child = Column({Icon(icon, {.size = 20, .color = color}), SizedBox(0, 4),
                             Text(std::move(label), {.style = {.size = 13, .color = color},
                                                     .maxLines = 2,
                                                     .align = TextAlign::center})},
                            {.mainAxisSize = MainAxisSize::min})})});
}

}  // namespace

// For location "Berlin" and id "42" the English message reads: VPN "Berlin" (#42) will be deleted
// from your active VPNs. The button text serves both the guarded card and the plain confirm
// dialog.
DeleteVpnTexts deleteVpnTexts(const std::string& languageCode, const std::string& location,
                              const std::string& serviceId) {
  // The code is brought to its canonical form before the comparison; whatever does not come out as
  // "ru" gets the English texts.
  if (canonicalLanguageCode(languageCode) == "ru") {
    return {"Удалить VPN?",
            "VPN «" + location + "» (#" + serviceId + ") будет удалён из списка активных VPN.",
            "Удалить VPN"};
  }
  return {"Delete VPN?",
          "VPN \"" + location + "\" (#" + serviceId + ") will be deleted from your active VPNs.",
          "Delete VPN"};
}

// Both callbacks are copied into the button closures, so the card keeps no reference to its
// arguments' functions. The card closes nothing itself: the caller's callbacks have to pop the
// dialog.
Widget DeleteVpnGuardCard(const DeleteVpnTexts& texts, std::function<void(bool)> answer,
                          std::function<void(std::string)> choose) {
  Widget banner = Container(
      {.key = Key("delete-vpn-accidental-protection-banner"),
       .padding = EdgeInsets::all(12),
       .decoration = BoxDecoration{.color = Color::argb(0x14FFFFFF),
                                   .border = {.width = 1, .color = Color::argb(0x33FFFFFF)},
                                   .radius = BorderRadius::circular(14)},
       .child =
           Column({Text(tr("delete_vpn_accidental_protection_hint"),
                        {.style = {.size = 13, .color = app_colors::bodyText, .height = 1.35},
                         .align = TextAlign::center}),
                   SizedBox(0, 10),
                   Row({Expanded(sideButton("delete-vpn-change-location", Icons::public_,
                                            Colors::white, tr("change_location"),
                                            [choose] { choose("change_location"); })),
                        SizedBox(8, 0),
                        Expanded(sideButton("delete-vpn-autofix", app_icons::repair,
                                            signal_colors::softSuccess, tr("autofix_card_button"),
                                            [choose] { choose("autofix"); }))},
                       {.crossAxisAlignment = CrossAxisAlignment::stretch})},
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min})});
  // The focus radius of 23 is half the height of 46, so the focus outline follows the round ends
  // of the stadium shape. This is the one button here that answers true by itself.
  Widget confirm = Pressable(
      {.key = Key("confirm-delete-vpn"),
       .onPressed = [answer] { answer(true); },
       .focusRadius = 23,
       .child = Container({.height = 46.0,
                           .decoration = BoxDecoration{.color = kDangerColor, .stadium = true},
                           .alignment = Alignment::center(),
                           .child = Text(texts.button, {.style = {.size = 15.0,
                                                                  .weight = FontWeight::semiBold,
                                                                  .color = Colors::white},
                                                        .maxLines = 1,
                                                        .align = TextAlign::center,
                                                        .scaleDown = true})})});
  // The banner stands above the confirm button, so the two alternatives are met before the
  // deletion.
  return DialogCard(
      {.maxWidth = 420.0,
       .decoration =
           BoxDecoration{.color = kDialogCardGround, .radius = BorderRadius::circular(20)},
       .child = DialogCardColumn({DialogTitleText(texts.title), DialogMessageText(texts.message),
                                  banner, confirm, DialogCancelButton(answer, tr("cancel"))})});
}

// The sheet only reports the press through onUpgrade; closing it and opening the next page is left
// to showSharedToPersonalUpgradeSheet. Only the top corners are rounded, by 24.
Widget SharedToPersonalUpgradeSheet(std::function<void()> onUpgrade) {
  return Container(
      {.key = Key("shared-to-personal-upgrade-sheet"),
       .padding = EdgeInsets::only(20, 24, 20, 28),
       .decoration =
           BoxDecoration{.color = kDialogCardGround, .radius = BorderRadius::vertical(24, 0)},
       .child = Column(
           {DialogTitleText(tr("shared_upgrade_to_personal_title")),
            DialogMessageText(tr("shared_upgrade_to_personal_body")), SizedBox(0, 4),
            TextByIconButton({.key = Key("shared-upgrade-to-personal-button"),
                              .text = tr("shared_upgrade_to_personal_cta"),
                              .onPressed = std::move(onUpgrade),
                              .backgroundColor = Color::argb(0xFF4265E8),
                              .width = kFullWidth,
                              .icon = Icon(Icons::star, {.size = 20, .color = Colors::white})})},
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 12})});
}

// Answers true or nothing, never false: a dismissed sheet and a context without a navigator both
// give nullopt.
Task<std::optional<bool>> showSharedToPersonalUpgradeSheet(BuildContext& context) {
  NavigatorState* opener = navigatorOf(context);
  if (!opener) co_return std::nullopt;
  // The navigator is needed again after the sheet closes, and it may be gone by then, so its life
  // is tracked from here.
  const Alive openerAlive = opener->alive();
  BottomSheetOptions options{.builder =
                                 [](BuildContext& c) {
                                   NavigatorState* nav = navigatorOf(c);
                                   // The sheet's own context finds the navigator to pop; the value
                                   // true is what the awaited sheet returns below.
                                   return SharedToPersonalUpgradeSheet([nav] {
                                     if (nav) nav->pop(std::any(true));
                                   });
                                 },
                             .name = "shared-to-personal-upgrade-sheet",
                             .style = {.showDragHandle = false, .background = Colors::transparent}};
  Task<std::optional<bool>> showing = showModalBottomSheet<bool>(context, std::move(options));
  const std::optional<bool> upgraded = co_await showing;
  // A sheet closed without the button yields an empty optional, which also differs from true.
  if (upgraded != true) co_return std::nullopt;
  // The press still counts as true when the opener has died meanwhile; just the page is not
  // opened.
  if (openerAlive) {
    ChangeLocationArgs args;
    args.freeEntryPlacement = "hidden";
    // The page is left to the user; this answer does not wait for it.
    spawn(pages().openOn(*opener, kUpgradeSharedToPersonalRoute, args), "upgrade to personal");
  }
  co_return true;
}

// ---- the sections ----

Widget ServerDelete::_deleteVpnSection() {
  Widgets column;
  // The last error stays visible beside the button until a new confirmed attempt resets it.
  if (_deleteVpnError) column.push_back(errorLine(*_deleteVpnError, "delete-vpn-error"));
  // The spinner takes the button's place, so no second deletion can be started from here while one
  // runs.
  if (_deletingVpn) {
    column.push_back(loading());
  } else {
    const bool ru = Translations::locale().languageCode == "ru";
    // The callback holds a bare this, which is valid because the object lives as long as the page
    // that shows the section. The coroutine is spawned, so the press returns at once.
    column.push_back(dangerButton("delete-vpn-button", ru ? "Удалить VPN" : "Delete VPN",
                                  [this] { spawn(_confirmAndDeleteVpn(), "delete vpn"); }));
  }
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min});
}

Widget ServerDelete::_deleteExternalServerSection() {
  Widgets column;
  if (_deleteExternalError)
    column.push_back(errorLine(*_deleteExternalError, "delete-external-server-error"));
  // Kept apart from the VPN section's flag and error, so one deletion neither blocks nor
  // overwrites the other.
  if (_deletingExternal) {
    column.push_back(loading());
  } else {
    column.push_back(
        dangerButton("delete-external-server-button", tr("external_server_delete_button"),
                     [this] { spawn(_confirmAndDeleteExternal(), "delete external server"); }));
  }
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min});
}

// ---- the change of location ----

bool ServerDelete::_canChangeLocation() const {
  // Dereferences the page's service, so the page must have one.
  return canChangeServiceLocation(*page_.operationService());
}

Task<void> ServerDelete::_openChangeLocation() {
  // Does nothing, without a message, when the service cannot be moved.
  if (!_canChangeLocation()) co_return;
  const Alive alive = page_.operationAlive();
  ChangeLocationArgs args;
  args.service = page_.operationService();
  Task<std::optional<bool>> moving =
      pages().openFor<bool>(page_.operationContext(), kChangeLocationPageRoute, args);
  const std::optional<bool> moved = co_await moving;
  // Closes the settings page with the string "location_changed" rather than the true that a
  // deletion gives, so the opener can tell the two apart. Leaving the change page without a move
  // keeps the settings page open.
  if (moved == true && alive)
    MyNavigator::pop(page_.operationContext(), std::string("location_changed"));
}

// ---- deleting a VPN ----

Task<std::optional<std::string>> ServerDelete::_askDeleteVpn(bool guarded,
                                                             std::optional<bool>* confirmed) {
  // This reference is used only before the first suspension; the texts are built from it at once
  // and carried on as copies.
  const ActiveService& s = *page_.operationService();
  const DeleteVpnTexts texts =
      deleteVpnTexts(Translations::locale().languageCode, s.location, s.id);
  // An unguarded service gets the plain dialog. The answer goes out through confirmed, which
  // points into the awaiting caller's frame, and the empty return means that no side choice was
  // made.
  if (!guarded) {
    Task<std::optional<bool>> asking =
        showAppConfirmDialog(page_.operationContext(), texts.message, "confirm-delete-vpn",
                             texts.button, texts.title, dangerConfirmExtras());
    *confirmed = co_await asking;
    co_return std::nullopt;
  }
  // The choice is shared by the builder, the button closures and this coroutine, since the builder
  // may run again and the dialog's bool result has no room for a string.
  auto choice = std::make_shared<std::optional<std::string>>();
  DialogOptions options;
  options.name = "delete-vpn-dialog";
  options.builder = [texts, choice](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    return DeleteVpnGuardCard(
        texts,
        [nav](bool yes) {
          if (nav) nav->pop(std::any(yes));
        },
        [nav, choice](std::string chosen) {
          *choice = std::move(chosen);
          if (nav) nav->pop(std::any(false));
        });
  };
  Task<std::optional<bool>> asking = showDialog<bool>(page_.operationContext(), std::move(options));
  *confirmed = co_await asking;
  // Empty when the dialog was confirmed, cancelled or dismissed; the caller then decides by
  // confirmed alone.
  co_return *choice;
}

Task<void> ServerDelete::_confirmAndDeleteVpn() {
  // The flag is set only after the confirmation, so this stops a press during a running deletion,
  // not a second dialog.
  if (_deletingVpn) co_return;
  const Alive alive = page_.operationAlive();
  const ActiveServicePtr service = page_.operationService();
  // Only an own service gets the guard card, since its alternatives are meant for neither a
  // guest's service nor an external one.
  const bool guarded = !service->isGuest() && !service->isExternal();
  std::optional<bool> confirmed;
  Task<std::optional<std::string>> asking = _askDeleteVpn(guarded, &confirmed);
  const std::optional<std::string> choice = co_await asking;
  // Checked before any branch, as they all reach for the page.
  if (!alive) co_return;
  if (choice == "change_location") {
    // A shared VPN is offered a personal one instead of a move. The sheet opens the next page
    // itself, so its answer is not needed here.
    if (service->isSharedVpn()) {
      Task<std::optional<bool>> offering =
          showSharedToPersonalUpgradeSheet(page_.operationContext());
      co_await offering;
    } else {
      Task<void> moving = _openChangeLocation();
      co_await moving;
    }
    co_return;
  }
  // Closes the settings page without a value, unlike the true of a finished deletion.
  if (choice == "autofix") {
    MyNavigator::pop(page_.operationContext());
    co_return;
  }
  // A dismissed dialog leaves confirmed empty, which ends here like a false. The flag is read
  // again because another confirmed run may have started while this dialog was open.
  if (confirmed != true || _deletingVpn) co_return;
  Task<void> deleting = _deleteVpnConfirmed();
  co_await deleting;
}

// Expects a confirmed answer and asks nothing itself. The busy flag is lowered only on failure;
// after success the spinner stays until the page closes.
Task<void> ServerDelete::_deleteVpnConfirmed() {
  const Alive alive = page_.operationAlive();
  const ActiveServicePtr service = page_.operationService();
  page_.operationChanged([&] {
    _deletingVpn = true;
    _deleteVpnError.reset();
  });
  // Lowers the flag and sets the error in one change, so the button and its message appear
  // together. Without a message from the backend the general text is shown. It touches the object,
  // so after a suspension it may be called only once alive has been tested.
  const auto fail = [&](std::optional<UserText> message) {
    page_.operationChanged([&] {
      _deletingVpn = false;
      _deleteVpnError = message ? message->display() : tr("unexpected_error");
    });
  };
  std::optional<DataOrFailure<Nothing>> result;
  if (service->isGuest()) {
    // A company service is a guest without a share: there is nothing to leave.
    if (service->shareId <= 0) {
      fail(std::nullopt);
      co_return;
    }
    Task<DataOrFailure<Nothing>> leaving = serverOperationSeams().leaveShare(service->shareId);
    result = co_await leaving;
  } else {
    // The cancel call takes a number while the service keeps its id as text: "42" becomes 42, and
    // an id that gives no number fails before any request is sent.
    const std::optional<int64_t> id = wholeDecimal<int64_t>(service->id);
    if (!id) {
      fail(std::nullopt);
      co_return;
    }
    Task<DataOrFailure<std::string>> cancelling = ServiceApi::cancelSubscriptionService(*id);
    const DataOrFailure<std::string> cancelled = co_await cancelling;
    // The text of a successful reply is dropped and a failure is carried over with its message, so
    // both branches end in the same result type.
    result = cancelled.isSuccess() ? DataOrFailure<Nothing>::data() : cancelled.as<Nothing>();
  }
  if (!alive) co_return;
  if (!result->isSuccess()) {
    fail(result->message());
    co_return;
  }
  // The connection is cut only after the backend has accepted the deletion, so a refusal leaves it
  // up. A different active service is not disturbed.
  if (MyVPN::state().activeServiceId == service->id) {
    Task<bool> disconnecting = serverOperationSeams().disconnect();
    co_await disconnecting;
  }
  // The list is refreshed before the page closes, so the refresh has ended by the time the opener
  // receives true.
  Task<void> refreshing = ActiveServicesCacheService::requestRefresh();
  co_await refreshing;
  if (alive) MyNavigator::pop(page_.operationContext(), true);
}

// ---- deleting an external server ----

Task<void> ServerDelete::_confirmAndDeleteExternal() {
  if (_deletingExternal) co_return;
  const Alive alive = page_.operationAlive();
  Task<std::optional<bool>> asking = showAppConfirmDialog(
      page_.operationContext(), tr("external_server_delete_confirm_body"),
      "confirm-delete-external-server", tr("external_server_delete_confirm_action"),
      tr("external_server_delete_confirm_title"), dangerConfirmExtras());
  const std::optional<bool> confirmed = co_await asking;
  // alive must come before _deletingExternal, since the flag is gone together with the page.
  if (confirmed != true || !alive || _deletingExternal) co_return;
  // The id is copied out before the request, which then does not depend on the page's service.
  const std::string id = page_.operationService()->id;
  page_.operationChanged([&] {
    _deletingExternal = true;
    _deleteExternalError.reset();
  });
  Task<DataOrFailure<bool>> deleting = ExternalServerApi::deleteExternalServer(id);
  const DataOrFailure<bool> result = co_await deleting;
  if (!alive) co_return;
  // Failure brings the button back; the backend's own message wins over the translated general
  // one.
  if (!result.isSuccess()) {
    page_.operationChanged([&] {
      _deletingExternal = false;
      _deleteExternalError =
          result.message() ? result.message()->display() : tr("external_server_delete_failed");
    });
    co_return;
  }
  Task<void> refreshing = ActiveServicesCacheService::requestRefresh();
  co_await refreshing;
  if (alive) MyNavigator::pop(page_.operationContext(), true);
}

}  // namespace quelvo
