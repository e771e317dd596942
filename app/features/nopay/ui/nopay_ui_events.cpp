/*
 * Turns moments in the trial's UI into named events with JSON properties and passes them to the
 * sink. The public methods build the properties and end in the private log, which absorbs standard
 * exceptions from the sink so that a lost event does not disturb the page. Optional properties
 * that are absent are left out rather than sent as null. The one state kept between calls is the
 * opening time of sheets, which sheetOpened stores and sheetClosed uses up.
 */
#include "features/nopay/ui/nopay_ui_events.h"

#include <glib.h>

#include <cctype>
#include <exception>

#include "features/nopay/ui/nopay_country_code.h"
#include "foundation/log.h"
#include "services/my_api/text_limits.h"

namespace quelvo {

namespace {

constexpr Logger kNopayUiEventsLog("nopay");

// Drops the fraction and floors at 0: 1.9 s gives 1, and a delay of -3 s gives 0.
int64_t nopayUiDelaySec(Duration delay) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(delay).count();
  return s < 0 ? 0 : s;
}

}  // namespace

std::string npScreenWire(NpScreen screen) {
  // Indexed by the enum's value, so the order must be that of NpScreen, from a1 at 0 to a13 at 17.
  // A name inserted in only one of the two lists shifts those after it, and a screen added only to
  // the end of the enum would read past the array.
  static constexpr const char* kNames[] = {"a1",  "a1b", "a3",  "a3b",  "a3c", "a4",
                                           "a4b", "a4e", "a4c", "a4c2", "a5",  "a6",
                                           "a7",  "a8",  "a9",  "a10",  "a11", "a13"};
  std::string name = kNames[static_cast<size_t>(screen)];
  // g_ascii_toupper does not depend on the locale, so the wire name does not vary with the user's
  // settings.
  name[0] = static_cast<char>(g_ascii_toupper(name[0]));
  return name;
}

void NopayUiEvents::log(const char* name, NopayJson props) {
  // Only the sink call is guarded. The properties are built by the caller beforehand, and an
  // exception there still reaches the page.
  try {
    sink_.log(name, std::move(props));
  } catch (const std::exception& e) {
    kNopayUiEventsLog.debug("trial UI event lost: {}", e.what());
  }
}

void NopayUiEvents::error(std::string where, std::string errCode,
                          std::optional<std::string> detail) {
  NopayJson p = {{"where", std::move(where)}, {"err_code", std::move(errCode)}};
  if (detail) p["error_detail"] = std::move(*detail);
  log("nopay_error", std::move(p));
}

void NopayUiEvents::screen(NpScreen screen, std::optional<std::string> state,
                           std::optional<bool> compact) {
  NopayJson p = {{"screen", npScreenWire(screen)}};
  if (state) p["state"] = std::move(*state);
  if (compact) p["compact"] = *compact;
  log("nopay_screen_shown", std::move(p));
}

void NopayUiEvents::tap(NpTarget target, std::optional<int64_t> leftSec) {
  NopayJson p = {{"target", std::string(nopayWire(target))}};
  if (leftSec) p["left_sec"] = *leftSec;
  log("nopay_tap", std::move(p));
}

void NopayUiEvents::sheetOpened(NpSheet sheet) {
  const std::string name(nopayWire(sheet));
  // Opening the same sheet again before it closes overwrites the time, so open_ms then counts from
  // the latest opening.
  openedAt_[name] = scheduler().wallNow();
  log("nopay_sheet_opened", {{"sheet", name}});
}

void NopayUiEvents::sheetClosed(NpSheet sheet, std::string action) {
  const std::string name(nopayWire(sheet));
  NopayJson p = {{"sheet", name}, {"action", std::move(action)}};
  // A close without a recorded opening is still logged, just without open_ms. A sheet opened at
  // 10:00:00 and closed 2.5 s later reports 2500.
  if (auto it = openedAt_.find(name); it != openedAt_.end()) {
    p["open_ms"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().wallNow() - it->second)
            .count();
    // Removed so that a second close does not report a duration from the old opening.
    openedAt_.erase(it);
  }
  log("nopay_sheet_closed", std::move(p));
}

void NopayUiEvents::unavailable(NpUnavailable reason) {
  log("nopay_unavailable_shown", {{"reason", std::string(nopayWire(reason))}});
}

void NopayUiEvents::stopTapped(std::optional<int64_t> leftSec) {
  // Made an object explicitly because a default JSON value is null, and that is what would be sent
  // when leftSec is absent.
  NopayJson p = NopayJson::object();
  if (leftSec) p["left_sec"] = *leftSec;
  log("nopay_stop_tapped", std::move(p));
}

void NopayUiEvents::snackbar(std::string kind) {
  log("nopay_snackbar_shown", {{"kind", std::move(kind)}});
}

void NopayUiEvents::keepResult(std::string result, std::string reason,
                               std::optional<std::string> detail) {
  NopayJson p = {{"result", std::move(result)}, {"reason", std::move(reason)}};
  // An empty detail is left out like an absent one, whereas error() sends any detail it is given.
  if (detail && !detail->empty()) p["error_detail"] = std::move(*detail);
  log("nopay_keep_result", std::move(p));
}

void NopayUiEvents::checkoutShown(std::string mode, std::string openMode,
                                  std::optional<std::string> route, int64_t slots,
                                  std::optional<NopayJson> priceShown) {
  NopayJson p = {{"mode", std::move(mode)}, {"slots", slots}};
  if (route) p["route"] = std::move(*route);
  p["open_mode"] = std::move(openMode);
  // Nested whole under its own key, not merged into the event as disclosureShown does with its
  // properties.
  if (priceShown) p["price_shown"] = std::move(*priceShown);
  log("nopay_checkout_shown", std::move(p));
}

void NopayUiEvents::checkoutResult(std::string result, std::string openMode) {
  log("nopay_checkout_result", {{"result", std::move(result)}, {"open_mode", std::move(openMode)}});
}

void NopayUiEvents::checkoutStep(std::string step, std::optional<std::string> method,
                                 std::optional<int64_t> invoiceId) {
  NopayJson p = {{"step", std::move(step)}};
  if (method) p["method"] = std::move(*method);
  if (invoiceId) p["invoice_id"] = *invoiceId;
  log("nopay_checkout_step", std::move(p));
}

// ok and errCode go out as given; nothing here derives one from the other, so the caller must keep
// them consistent. The same holds for authResult.
void NopayUiEvents::serviceSwitched(std::optional<std::string> errCode, int64_t ms, bool ok) {
  NopayJson p = {{"kind", "paid"}, {"ok", ok}, {"ms", ms}};
  if (errCode) p["err_code"] = std::move(*errCode);
  log("nopay_service_switched", std::move(p));
}

void NopayUiEvents::authAttempt(std::string method) {
  log("nopay_auth_attempt", {{"method", std::move(method)}});
}

void NopayUiEvents::authResult(std::optional<std::string> errCode, std::string method, bool ok) {
  NopayJson p = {{"ok", ok}, {"method", std::move(method)}};
  if (errCode) p["err_code"] = std::move(*errCode);
  log("nopay_auth_result", std::move(p));
}

void NopayUiEvents::registerShown(NpRegisterReason reason) {
  log("nopay_register_shown", {{"reason", std::string(nopayWire(reason))}});
}

void NopayUiEvents::endShown(std::string reason, bool unseen) {
  log("nopay_end_shown", {{"reason", std::move(reason)}, {"unseen", unseen}});
}

void NopayUiEvents::endAction(NpEndAction action) {
  log("nopay_end_action", {{"action", std::string(nopayWire(action))}});
}

void NopayUiEvents::notificationShown(std::string kind, Duration delay) {
  log("nopay_notification_shown",
      {{"kind", std::move(kind)}, {"delay_sec", nopayUiDelaySec(delay)}});
}

void NopayUiEvents::notificationTapped(std::string kind, Duration delay) {
  log("nopay_notification_tapped",
      {{"kind", std::move(kind)}, {"delay_sec", nopayUiDelaySec(delay)}});
}

void NopayUiEvents::timerWarning(std::string where) {
  log("nopay_timer_warning_shown", {{"left_sec", "60"}, {"where", std::move(where)}});
}

void NopayUiEvents::pairToggled(std::string entryCountry, std::optional<std::string> errCode,
                                bool home, bool ok, bool on) {
  NopayJson p = {{"on", on}, {"ok", ok}};
  // A country that is not exactly two characters is left out and the event still goes: "de" is
  // sent, "deu" and an empty text are not. The test must come before the move, which empties the
  // text.
  if (npTwoCharCode(entryCountry)) p["entry_country"] = std::move(entryCountry);
  p["home"] = home;
  // An empty code counts as none, and a long one is limited to 40 by cutToChars.
  if (errCode && !errCode->empty()) p["err_code"] = cutToChars(*errCode, 40);
  p["place"] = "test_settings";
  log("nopay_pair_toggled", std::move(p));
}

void NopayUiEvents::ipv6(bool available, std::optional<std::string> errCode, bool ok, bool on) {
  NopayJson p = {{"on", on}, {"available", available}, {"ok", ok}};
  if (errCode && !errCode->empty()) p["err_code"] = cutToChars(*errCode, 40);
  p["place"] = "test_settings";
  log("nopay_ipv6_toggled", std::move(p));
}

void NopayUiEvents::ruDirect(std::string country, bool on, std::string place) {
  NopayJson p = {{"on", on}};
  // As in pairToggled, an unfit country costs only its own property, not the event.
  if (npTwoCharCode(country)) p["direct_country"] = std::move(country);
  p["place"] = std::move(place);
  log("nopay_ru_direct_toggled", std::move(p));
}

void NopayUiEvents::cta(std::string placement) {
  log("nopay_cta_shown", {{"placement", std::move(placement)}});
}

void NopayUiEvents::disclosureShown(std::optional<NopayJson> props) {
  // A default that the caller may replace: props holding price_state "fresh" overwrite it in the
  // loop below, while absent props, or props that are not an object, leave it as "missing".
  NopayJson p = {{"price_state", "missing"}};
  if (props && props->is_object()) {
    for (const auto& [k, v] : props->items()) p[k] = v;
  }
  log("nopay_disclosure_shown", std::move(p));
}

void NopayUiEvents::disclosureAccepted() { log("nopay_disclosure_accepted", {{"read_ms", 0}}); }

}  // namespace quelvo
