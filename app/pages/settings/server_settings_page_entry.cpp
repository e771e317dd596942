/*
 * Chooses the text of a settings page's status row and the button beside it.
 * serverSettingsStatusRow tries an external server's billing line first, then the entry line, then
 * the expiry date. For the entry line it turns the paired exit's id into cached options held by
 * PairEntryWatch, and both the text and its button derive from the same pairEntrySettingsLineFor
 * result, so they agree. _openEntryChoice, meant as that button's action, opens the choice page
 * from the same cache and then refreshes it.
 */
#include "pages/settings/server_settings_page_entry.h"

#include "features/pair_entry/pair_entry_cards.h"
#include "features/pair_entry/pair_entry_watch.h"
#include "localization/translations.h"
#include "services/install_channel.h"
#include "services/page_route_args.h"
#include "utils/page_registry.h"
#include "utils/service_dates.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/home/sheet/vpn_route_labels.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// PairEntryWatch is asked by the exit's id as decimal text, so a paired id of 42 becomes "42".
std::optional<std::string> entryExitId(const ActiveService& service) {
  if (!service.isRuAutoPairEntry || !service.pairedExitServiceId) return std::nullopt;
  return std::to_string(*service.pairedExitServiceId);
}

// A missing date becomes an empty string, so the translated line still gets its argument and shows
// nothing in that place.
std::string entryDate(const std::optional<WallTime>& at, const std::string& locale) {
  return at ? formatServiceDate(*at, locale) : std::string();
}

}  // namespace

std::shared_ptr<const EntryOptions> _entryOptions(const ActiveService& service) {
  const auto exit = entryExitId(service);
  if (!exit) return nullptr;
  return PairEntryWatch::instance().optionsFor(exit);
}

std::optional<std::string> _entryStatusText(const EntryOptions* options,
                                            const std::string& dateLocale) {
  // options may be null here. A null must give no line, because the next condition dereferences
  // options as soon as a line exists.
  const auto line = pairEntrySettingsLineFor(options);
  if (!line || !options->currentEntry) return std::nullopt;
  const CurrentEntry& entry = *options->currentEntry;
  switch (*line) {
    // While the entry is switching there is no entry text, so the row falls back to the expiry
    // date.
    case PairEntrySettingsLine::switching:
      return std::nullopt;
    case PairEntrySettingsLine::legacyFree:
      return tr("pe_set_legacy");
    case PairEntrySettingsLine::free:
      return trArgs("pe_set_free_row", {std::to_string(pairEntrySpeedLimit(*options))});
    case PairEntrySettingsLine::paid:
      // Any kind other than shared is worded as personal.
      return trArgs("pe_set_paid",
                    {tr(entry.kind == EntryKind::shared ? "pe_kind_shared" : "pe_kind_personal"),
                     entryDate(entry.paidUntil, dateLocale)});
    case PairEntrySettingsLine::trial:
      return trArgs(
          "pe_set_trial_row",
          {entryDate(entry.trial ? std::optional<WallTime>(entry.trial->until) : std::nullopt,
                     dateLocale)});
  }
  return std::nullopt;
}

// An empty line compares unequal to both values, so null options give false, as do the switching,
// paid and legacy lines.
bool entryChoiceOffered(const EntryOptions* options) {
  const auto line = pairEntrySettingsLineFor(options);
  return line == PairEntrySettingsLine::trial || line == PairEntrySettingsLine::free;
}

// The empty Widget matters to serverSettingsStatusRow, which tests for it and then shows the text
// alone.
Widget _entryStatusActions(const EntryOptions* options, std::function<void()> onChoose) {
  if (!entryChoiceOffered(options)) return Widget();
  return TextButton({.key = Key("pair-entry-choose-kind"),
                     .label = tr("pe_trial_button"),
                     .onPressed = std::move(onChoose),
                     .tooltip = tr("pe_trial_button"),
                     .foreground = Color::argb(0xFF7F9BFF)});
}

// service and mounted are taken by value so that the coroutine owns them across its suspensions.
// context is a bare pointer, hence mounted() is asked again after the wait and before context is
// dereferenced.
Task<void> _openEntryChoice(BuildContext* context, ActiveServicePtr service,
                            std::function<bool()> mounted) {
  if (context == nullptr || !service) co_return;
  const auto exit = entryExitId(*service);
  if (!exit) co_return;
  const std::string exitId = *exit;
  const auto options = PairEntryWatch::instance().optionsFor(exitId);
  if (!options) co_return;
  Task<InstallChannel> asking = InstallChannelService::current();
  const InstallChannel channel = co_await asking;
  if (!mounted()) co_return;
  // The flag is true for the three store channels and false for any other install channel. The
  // options were read before the wait, so the page opens with that snapshot.
  PairEntryChoiceArgs args{*options, channel == InstallChannel::appStore ||
                                         channel == InstallChannel::testflight ||
                                         channel == InstallChannel::play};
  Task<std::any> pushed = pages().open(*context, kPairEntryChoiceRoute, args);
  (void)co_await pushed;
  // The page's result is ignored: the refresh runs whatever was chosen, unless the settings page
  // has gone meanwhile.
  if (!mounted()) co_return;
  Task<void> refreshing = PairEntryWatch::instance().refresh(exitId, true);
  co_await refreshing;
}

// A billing issue is checked before the expiry, so a service that renews by itself but whose
// payment failed is still offered the renewal. Without an issue, an unknown expiry means no offer.
bool serverSettingsRenewalOffered(const ActiveService& service, WallTime now) {
  if (!service.canManageInQuelvo() || service.isFree() || service.id.empty()) return false;
  if (!service.billingIssue.empty()) return true;
  const auto expiry = vpnExpiry(service, now);
  return expiry && !expiry->autoRenew;
}

Widget serverSettingsStatusRow(BuildContext& context, const ActiveService& service,
                               std::function<void()> onChoose, std::function<void()> onRenew) {
  const std::string locale = serviceDateLocale(context);
  std::string text;
  Widget action;
  if (service.isExternal()) {
    text = tr("external_server_billing");
  } else {
    // The shared pointer is kept in a local so that the raw pointer handed to the next two calls
    // stays valid.
    const auto options = _entryOptions(service);
    if (auto entry = _entryStatusText(options.get(), locale)) {
      text = std::move(*entry);
      action = _entryStatusActions(options.get(), std::move(onChoose));
    } else {
      // The same date the home screen reads: paid-until, else the renewal date.
      text = tr("expire_date") + " " + paidUntilLabel(vpnPaidUntilRaw(service), locale);
      // Reached only without an entry text: a row that shows an entry line never carries the
      // renewal button, even if the service would qualify.
      if (serverSettingsRenewalOffered(service, scheduler().wallNow()))
        action = TextButton({.key = Key("server-settings-renew"),
                             .label = tr("renewal_page_title"),
                             .onPressed = std::move(onRenew),
                             .foreground = Color::argb(0xFF7F9BFF)});
    }
  }
  Widget status = Text(std::move(text),
                       {.key = Key("server-settings-status"),
                        .style = {.size = 14, .color = Color::argb(0xFF9AB0D6), .height = 1.35},
                        .align = TextAlign::center});
  if (!action) return status;
  return Wrap({status, action},
              {.spacing = 4, .runSpacing = 2, .alignment = MainAxisAlignment::center});
}

}  // namespace quelvo
