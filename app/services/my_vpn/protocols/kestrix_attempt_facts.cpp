/*
 * Reduces a connect attempt to short facts: a port, a port choice, an error code and a greeting
 * cut. Ports from enrolment replies go into one process-wide list, which the port lookup consults
 * when the profile text names none itself. Failure texts go through fixed patterns in order, and
 * the first hit decides. The list is shared without a lock, so calls that read or change it must
 * not overlap.
 */
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "foundation/json_util.h"
#include "foundation/regex.h"
#include "foundation/scheduler.h"
#include "localization/text_case.h"
#include "models/lenient_text.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_vpn/protocols/kestrix_payload.h"
#include "utils/whole_decimal.h"

namespace quelvo {

namespace {

struct Enrolled {
  MonoTime at;
  int port = 0;
};

// Insertion order kept: a re-record replaces the value in its place.
std::vector<std::pair<std::string, Enrolled>>& enrolled() {
  static std::vector<std::pair<std::string, Enrolled>> entries;
  return entries;
}

struct Patterns {
  Regex carrier;
  Regex retry;
  Regex kestrixError;
  Regex token;
  Regex sshCut;
};

// Case-sensitive, fixed and valid.
const Patterns& patterns() {
  // Built once, on first use. The token pattern takes 4 to 48 characters at the start that end
  // before a colon, space, "(" or the end: "ROUTE_FAIL: x" gives "ROUTE_FAIL", while "Timeout"
  // gives nothing.
  static const Patterns compiled{Regex::compile("carrier failure: ([a-z0-9_]{1,32})").value(),
                                 Regex::compile("KESTRIX_RETRY_NETWORK:([a-z0-9_]{1,32})").value(),
                                 Regex::compile("kestrix error (\\d{1,4})").value(),
                                 Regex::compile("^([A-Z][A-Z0-9_]{3,47})(?=$|[:\\s(])").value(),
                                 Regex::compile("ssh_cut: (silent|answered)\\b").value()};
  return compiled;
}

std::optional<int> portOfText(std::string_view text) { return wholeDecimalWithin(text, 1, 65535); }

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

std::optional<int> KestrixAttemptFacts::endpointPort(std::string_view envelopeText) {
  try {
    const auto decoded = kestrixEnvelopePayload(envelopeText, kEnvelopePayloadMaxChars);
    if (!decoded) return std::nullopt;
    const auto& body = *decoded;
    const auto* endpoint = jsonMember(body, "endpoint");
    if (endpoint == nullptr || !endpoint->is_object()) return std::nullopt;
    const auto* port = jsonMember(*endpoint, "port");
    // A port written as "443" or 443.0 is refused. Reading 64 bits lets the range check see 70000
    // as it is, before the narrowing to int.
    if (port == nullptr || !port->is_number_integer()) return std::nullopt;
    const auto value = port->get<int64_t>();
    if (value < 1 || value > 65535) return std::nullopt;
    return static_cast<int>(value);
  } catch (...) {
    return std::nullopt;
  }
}

void KestrixAttemptFacts::rememberEnrolled(const std::string& serviceId,
                                           const nlohmann::json& replyData) {
  try {
    if (!replyData.is_object()) return;
    // Dumped back to text so that the reply passes the same envelope parser and limits as a stored
    // profile.
    const auto port = endpointPort(replyData.dump());
    if (!port) return;
    auto& entries = enrolled();
    const Enrolled record{scheduler().now(), *port};
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& entry) { return entry.first == serviceId; });
    // Recording again renews the time but not the place, so eviction follows the first insertion.
    if (it != entries.end()) {
      it->second = record;
      return;
    }
    entries.emplace_back(serviceId, record);
    // The 33rd service pushes out the front entry.
    if (entries.size() > kEnrolledPortsMax) entries.erase(entries.begin());
  } catch (...) {
    // A fact for telemetry only.
  }
}

int KestrixAttemptFacts::port(std::string_view configText, const std::string& serviceId) {
  // The profile's own port wins, then a fresh enrolment, then the override.
  if (const auto own = endpointPort(configText)) return *own;
  for (const auto& [id, record] : enrolled()) {
    // A record exactly 300 seconds old no longer counts; it is skipped here, not removed.
    if (id == serviceId && scheduler().now() - record.at < kEnrolledPortLife) return record.port;
  }
  if (const auto override = KestrixApi::getKestrixPortOverride(serviceId)) {
    if (const auto value = portOfText(*override)) return *value;
  }
  return 0;
}

std::string KestrixAttemptFacts::portChoice(const std::string& serviceId) {
  return portChoiceOf(KestrixApi::getKestrixPortOverride(serviceId));
}

std::string KestrixAttemptFacts::portChoiceOf(const std::optional<std::string>& override) {
  // No override and a blank one both mean "22"; a value such as "8443" becomes "fallback".
  const std::string value = override ? trimText(*override) : std::string();
  if (value.empty() || value == "22") return "22";
  if (value == "auto") return "auto";
  return "fallback";
}

std::string KestrixAttemptFacts::errorCode(const std::optional<std::string>& raw) {
  const std::string text = raw ? trimText(*raw) : std::string();
  if (text.empty()) return "other";
  const auto& p = patterns();
  // The carrier reason is the most precise, so it goes first: "KESTRIX_START_TIMEOUT: (carrier
  // failure: no_route)" gives "carrier_no_route", not "start_timeout".
  if (auto m = p.carrier.match(text)) return "carrier_" + m->group(1);
  if (auto m = p.retry.match(text)) return "carrier_" + m->group(1);
  if (contains(text, "KESTRIX_START_TIMEOUT")) return "start_timeout";
  if (auto m = p.kestrixError.match(text)) return "kestrix_error_" + m->group(1);
  if (contains(text, "native bridge returned false")) return "bridge_false";
  if (auto m = p.token.match(text)) return lowerAscii(m->group(1));
  // The token pattern sees only the start of the text; these words also count further in, as in
  // "start failed: ROUTES_NOT_APPLIED".
  for (const char* word :
       {"ROUTES_NOT_APPLIED", "VPN_PERMISSION_DENIED", "SYSTEM_EXTENSION_APPROVAL_REQUIRED"}) {
    if (contains(text, word)) return lowerAscii(word);
  }
  if (contains(lowerAscii(text), "timeout") || contains(text, "deadline exceeded"))
    return "timeout";
  return "other";
}

std::optional<std::string> KestrixAttemptFacts::sshSilentCut(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // The word boundary keeps "silently" from counting as "silent".
  const auto m = patterns().sshCut.match(*text);
  if (!m) return std::nullopt;
  return m->group(1) == "silent" ? "silent" : "answered_then_silent";
}

void KestrixAttemptFacts::resetForTest() { enrolled().clear(); }

}  // namespace quelvo
