/*
 * Turns a failure into a short reason code and derives both the shown text and the telemetry event
 * from that code. report is the full path: it calls reason once, adds a detail that depends on the
 * kind of failure, sends the event through record and returns the text from textFor. The only
 * shared state is the replaceable recorder, which record looks up on each call.
 */
#include "features/business/business_errors.h"

#include "localization/translations.h"
#include "services/telemetry/trial_offer_analytics.h"

namespace quelvo {
namespace {

// Allocated once and never freed, so recording still works while other static objects are being
// destroyed at exit.
BusinessErrors::Recorder& recorder() {
  static auto* slot = new BusinessErrors::Recorder();
  return *slot;
}

bool isNetworkKind(HttpErrorKind kind) {
  return kind == HttpErrorKind::connectionError || kind == HttpErrorKind::connectionTimeout ||
         kind == HttpErrorKind::sendTimeout || kind == HttpErrorKind::receiveTimeout;
}

}  // namespace

bool BusinessErrors::isUnsupported(const BusinessFailure& failure) {
  if (failure.kind == BusinessFailureKind::http) return failure.status == 404;
  return failure.kind == BusinessFailureKind::format && failure.message == kBusinessApiUnavailable;
}

std::string BusinessErrors::reason(const BusinessFailure& failure) {
  // Tested before the switch, since a 404 would otherwise come out as "http_404" and show the
  // generic text.
  if (isUnsupported(failure)) return "unsupported";
  switch (failure.kind) {
    case BusinessFailureKind::timeout:
      return "timeout";
    case BusinessFailureKind::vpnStop:
      return failure.code == "timeout" ? "timeout" : "vpn_stop";
    case BusinessFailureKind::platform:
      return "vpn_stop";
    case BusinessFailureKind::http:
      // Transport failures are named before the status is looked at. Of the rest, status 502 gives
      // "http_502" and a failure with no status gives "http_unknown".
      if (failure.httpKind && isNetworkKind(*failure.httpKind)) return "network";
      return "http_" + (failure.status ? std::to_string(*failure.status) : std::string("unknown"));
    case BusinessFailureKind::format:
      if (failure.message == kBusinessAccountChanged) return "account_changed";
      if (failure.message == kBusinessSignInRequired || failure.message == "Sign in again") {
        return "sign_in";
      }
      if (failure.message == kBusinessNotOnThisServer) return "unavailable";
      return "rejected";
    case BusinessFailureKind::other:
      break;
  }
  return "unexpected";
}

std::string BusinessErrors::textFor(const std::string& reason) {
  if (reason == "unsupported") return tr(TrKey("business_unavailable_yet"));
  if (reason == "timeout") return tr(TrKey("accounts_switch_timeout"));
  if (reason == "vpn_stop") return tr(TrKey("business_error_vpn_stop"));
  if (reason == "network") return tr(TrKey("business_error_network"));
  if (reason == "account_changed") return tr(TrKey("business_error_account_changed"));
  if (reason == "sign_in") return tr(TrKey("business_error_sign_in"));
  // Also the answer for any code not listed above, so a new reason needs its own line here to get
  // its own text.
  return tr(TrKey("business_error_generic"));
}

std::string BusinessErrors::report(const BusinessFailure& failure, const std::string& action,
                                   const std::string& section) {
  const std::string why = reason(failure);
  nlohmann::ordered_json props = {{"section", section}, {"action", action}, {"reason", why}};
  switch (failure.kind) {
    case BusinessFailureKind::platform:
    case BusinessFailureKind::vpnStop:
      props["error"] = failure.code;
      break;
    case BusinessFailureKind::http:
      // Without a status the "error" property is left out altogether.
      if (failure.status) props["error"] = std::to_string(*failure.status);
      break;
    default:
      props["error"] = failure.kindName;
  }
  record("business_error_shown", props);
  return textFor(why);
}

void BusinessErrors::setRecorder(Recorder r) { recorder() = std::move(r); }

void BusinessErrors::record(const std::string& name, const nlohmann::ordered_json& props) {
  // Calls a copy, so a recorder that replaces itself through setRecorder does not destroy the
  // function being run.
  if (const Recorder r = recorder()) {
    r(name, props);
    return;
  }
  Task<void> recording = TrialOfferAnalytics::recordEvent(name, props);
  spawn(recording, "business telemetry");
}

}  // namespace quelvo
