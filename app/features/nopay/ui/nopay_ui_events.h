/*
 * Fixes the sets of values a trial UI event may carry and the texts they are sent as. Most enums
 * have a NopayWire table pairing each member with its text, while NpScreen gets its names from
 * npScreenWire. Pages call NopayUiEvents with these values, and it shapes the properties and
 * forwards them to the sink it was given. Passing a NopayNullSink keeps the same calls working
 * with nothing recorded.
 */
#pragma once
// The one place that names the trial's screen, sheet, tap and flow events ("nopay_*") and shapes
// their properties; each goes to an event sink (the trial feed, or one that drops everything).
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "features/nopay/events/nopay_events.h"
#include "foundation/scheduler.h"

namespace quelvo {

// The order is part of the contract: npScreenWire uses the value as an index, so a new screen
// needs its name at the same position there.
enum class NpScreen {
  a1,
  a1b,
  a3,
  a3b,
  a3c,
  a4,
  a4b,
  a4e,
  a4c,
  a4c2,
  a5,
  a6,
  a7,
  a8,
  a9,
  a10,
  a11,
  a13
};
// "A4c2": the member's name with its first letter upper-cased.
std::string npScreenWire(NpScreen screen);

// Members may be reordered freely, since the table below pairs them by value and not by position.
// A new one needs an entry there.
enum class NpTarget {
  start,
  ring,
  keep,
  bonusHint,
  sheetLogin,
  sheetSignup,
  protocolPill,
  trialRow,
  trialRowGear,
  changeLocation,
  applyLocation,
  changeCountryLink,
  card,
  collapse,
  retry,
  stop,
  later,
  findBest,
  bestApply,
};
// The wire text of a sheet is also its key in openedAt_, so two sheets must not share one or their
// opening times would mix.
enum class NpSheet { lastMinute, signin, unavailable, stopDialog, stopPickDialog, otherVpn };
// otherVpn is a member of NpSheet too, with the same text "other_vpn"; the two stay apart because
// one is sent as a reason and the other as a sheet.
enum class NpUnavailable { used, ipLimit, busy, hosting, otherVpn, offline, apiUnreachable };
enum class NpRegisterReason { keep, bonus };
enum class NpEndAction { keep, bonus, cardTrial, later };

template <>
struct NopayWire<NpTarget> {
  // The size is written out by hand. A 20th pair does not compile until it is raised, but raising
  // it without adding a pair leaves a last entry of start with an empty text. The compiler does
  // not notice a member that has no pair. The tables below work the same way.
  static constexpr std::array<std::pair<NpTarget, std::string_view>, 19> kNames{{
      {NpTarget::start, "start"},
      {NpTarget::ring, "ring"},
      {NpTarget::keep, "keep"},
      {NpTarget::bonusHint, "bonus_hint"},
      {NpTarget::sheetLogin, "sheet_login"},
      {NpTarget::sheetSignup, "sheet_signup"},
      {NpTarget::protocolPill, "protocol_pill"},
      {NpTarget::trialRow, "trial_row"},
      {NpTarget::trialRowGear, "trial_row_gear"},
      {NpTarget::changeLocation, "change_location"},
      {NpTarget::applyLocation, "apply_location"},
      {NpTarget::changeCountryLink, "change_country_link"},
      {NpTarget::card, "card"},
      {NpTarget::collapse, "collapse"},
      {NpTarget::retry, "retry"},
      {NpTarget::stop, "stop"},
      {NpTarget::later, "later"},
      {NpTarget::findBest, "find_best"},
      {NpTarget::bestApply, "best_apply"},
  }};
};
template <>
struct NopayWire<NpSheet> {
  static constexpr std::array<std::pair<NpSheet, std::string_view>, 6> kNames{{
      {NpSheet::lastMinute, "last_minute"},
      {NpSheet::signin, "signin"},
      {NpSheet::unavailable, "unavailable"},
      {NpSheet::stopDialog, "stop_dialog"},
      {NpSheet::stopPickDialog, "stop_pick_dialog"},
      {NpSheet::otherVpn, "other_vpn"},
  }};
};
template <>
struct NopayWire<NpUnavailable> {
  static constexpr std::array<std::pair<NpUnavailable, std::string_view>, 7> kNames{{
      {NpUnavailable::used, "used"},
      {NpUnavailable::ipLimit, "ip_limit"},
      {NpUnavailable::busy, "busy"},
      {NpUnavailable::hosting, "hosting"},
      {NpUnavailable::otherVpn, "other_vpn"},
      {NpUnavailable::offline, "offline"},
      {NpUnavailable::apiUnreachable, "api_unreachable"},
  }};
};
template <>
struct NopayWire<NpRegisterReason> {
  static constexpr std::array<std::pair<NpRegisterReason, std::string_view>, 2> kNames{{
      {NpRegisterReason::keep, "keep"},
      {NpRegisterReason::bonus, "bonus"},
  }};
};
template <>
struct NopayWire<NpEndAction> {
  static constexpr std::array<std::pair<NpEndAction, std::string_view>, 4> kNames{{
      {NpEndAction::keep, "keep"},
      {NpEndAction::bonus, "bonus"},
      {NpEndAction::cardTrial, "card_trial"},
      {NpEndAction::later, "later"},
  }};
};

// Drops every event (the inert engine's sink).
class NopayNullSink : public NopayEventSink {
 public:
  void log(std::string, NopayJson) override {}
};

// Has no locking of its own, and the sheet methods change a plain map, so calls on one object must
// not overlap between threads.
class NopayUiEvents {
 public:
  // The sink must outlive this object.
  explicit NopayUiEvents(NopayEventSink& sink) : sink_(sink) {}

  void error(std::string where, std::string errCode,
             std::optional<std::string> detail = std::nullopt);
  void screen(NpScreen screen, std::optional<std::string> state = std::nullopt,
              std::optional<bool> compact = std::nullopt);
  void tap(NpTarget target, std::optional<int64_t> leftSec = std::nullopt);
  // Call this before sheetClosed for the same sheet, or the closing event has no duration.
  void sheetOpened(NpSheet sheet);
  void sheetClosed(NpSheet sheet, std::string action);
  void unavailable(NpUnavailable reason);
  // There is no default here, so a caller without a countdown must pass nullopt itself.
  void stopTapped(std::optional<int64_t> leftSec);
  void snackbar(std::string kind);
  void keepResult(std::string result, std::string reason,
                  std::optional<std::string> detail = std::nullopt);
  // mode and openMode are neighbouring strings, so swapping them compiles and only shows in the
  // events.
  void checkoutShown(std::string mode, std::string openMode, std::optional<std::string> route,
                     int64_t slots, std::optional<NopayJson> priceShown = std::nullopt);
  void checkoutResult(std::string result, std::string openMode);
  void checkoutStep(std::string step, std::optional<std::string> method = std::nullopt,
                    std::optional<int64_t> invoiceId = std::nullopt);
  void serviceSwitched(std::optional<std::string> errCode, int64_t ms, bool ok);
  void authAttempt(std::string method);
  void authResult(std::optional<std::string> errCode, std::string method, bool ok);
  void registerShown(NpRegisterReason reason);
  void endShown(std::string reason, bool unseen);
  void endAction(NpEndAction action);
  void notificationShown(std::string kind, Duration delay);
  void notificationTapped(std::string kind, Duration delay);
  void timerWarning(std::string where);
  // home, ok and on are three bools in a row; check their order at each call, as the compiler
  // cannot.
  void pairToggled(std::string entryCountry, std::optional<std::string> errCode, bool home, bool ok,
                   bool on);
  void ipv6(bool available, std::optional<std::string> errCode, bool ok, bool on);
  // place can be chosen here, while pairToggled and ipv6 send "test_settings" as a constant.
  void ruDirect(std::string country, bool on, std::string place = "test_settings");
  void cta(std::string placement);
  void disclosureShown(std::optional<NopayJson> props);
  void disclosureAccepted();

 private:
  void log(const char* name, NopayJson props);

  NopayEventSink& sink_;
  // Opening times by the sheet's wire text. An entry lives from sheetOpened to sheetClosed; a
  // sheet that is never reported closed keeps its entry, so the map holds at most one per sheet.
  std::map<std::string, WallTime> openedAt_;
};

}  // namespace quelvo
