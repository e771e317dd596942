/*
 * Maps failure texts and enum values to wire codes, message keys and names. Small tables hold the
 * fixed wording for refusals and start problems, and the lookups by value read from them.
 * customerMessageKey works the other way, from a raw text to a message key, through ordered tests
 * that borrow the Windows and Android recognisers and end with the table codes. Matching is by
 * literal wording, so a changed phrase at its source must be changed here as well. No state is
 * kept between calls.
 */
#include "services/my_vpn/protocols/kestrix_failure_texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

#include "models/lenient_text.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix compares unequal
  // instead of throwing.
  return text.substr(0, prefix.size()) == prefix;
}
bool kestrixFailureTextsContains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
// The code followed by ":" at the start.
bool startsWithCode(std::string_view text, std::string_view code) {
  // The size test must come before the index. The colon keeps a longer code with the same
  // beginning from matching, and a bare code does not match either.
  return startsWith(text, code) && text.size() > code.size() && text[code.size()] == ':';
}

// Only these tags are recognised. Six of them have a message key of their own in
// customerMessageKey; superseded, stopped, busy, no_reply and internal fall through to the general
// start problem text.
constexpr std::array<std::string_view, 11> kStartFailureTags = {
    "permission",     "no_network",      "carrier_timeout", "port_closed",
    "server_refused", "profile_invalid", "superseded",      "stopped",
    "busy",           "no_reply",        "internal"};

constexpr std::string_view kTagOpen = " [android:";
constexpr size_t kTagMaxChars = 24;

// A start problem's wire code, message key, kind and name; anything but a timeout is declined.
struct KestrixStartProblemTexts {
  std::string_view code, messageKey;
  KestrixStartProblemKind kind;
  std::string_view name;
};

constexpr KestrixStartProblemTexts kKestrixStartTimedOut{
    "KESTRIX_START_TIMEOUT", "kestrix_start_timeout", KestrixStartProblemKind::timeout,
    "KestrixStartProblem.timedOut"};
constexpr KestrixStartProblemTexts kKestrixStartDeclined{
    "KESTRIX_START_DECLINED", "kestrix_start_declined", KestrixStartProblemKind::declined,
    "KestrixStartProblem.declined"};

const KestrixStartProblemTexts& kestrixStartProblemTexts(KestrixStartProblem problem) {
  return problem == KestrixStartProblem::timedOut ? kKestrixStartTimedOut : kKestrixStartDeclined;
}

// A refusal's wire code, message key and member name, in the order of the members.
struct KestrixRefusalTexts {
  std::string_view code, messageKey, name;
};

// Indexed by the enum's numeric value, so rows must stay in the order of the members. A swapped
// row still compiles and gives the wrong code and message.
constexpr std::array<KestrixRefusalTexts, 7> kKestrixRefusalTexts{{
    {"KESTRIX_DEVICE_REVOKED", "kestrix_access_revoked", "deviceRevoked"},
    {"KESTRIX_AUTHORIZATION_EXPIRED", "kestrix_authorization_expired", "authorizationExpired"},
    {"KESTRIX_NODE_NOT_READY", "kestrix_node_not_ready", "nodeNotReady"},
    {"KESTRIX_SERVICE_INACTIVE", "kestrix_service_inactive", "serviceInactive"},
    {"KESTRIX_NATIVE_UNAVAILABLE", "kestrix_native_unavailable", "nativeUnavailable"},
    {"KESTRIX_SESSION_UNREACHABLE", "kestrix_session_unreachable", "sessionUnreachable"},
    {"KESTRIX_SESSION_ENDED", "session_expired_sign_in_again", "sessionEnded"},
}};

// None for a value past the last member.
const KestrixRefusalTexts* kestrixRefusalTexts(KestrixRefusal refusal) {
  // A negative value would turn into a huge index, so the one comparison covers both ends.
  const auto i = static_cast<size_t>(refusal);
  return i < kKestrixRefusalTexts.size() ? &kKestrixRefusalTexts[i] : nullptr;
}

}  // namespace

namespace kestrix_refusal {

std::string_view code(KestrixRefusal refusal) {
  const KestrixRefusalTexts* texts = kestrixRefusalTexts(refusal);
  // An out-of-range value gives an empty text here and in messageKey, whereas toString throws.
  return texts ? texts->code : "";
}

std::string_view messageKey(KestrixRefusal refusal) {
  const KestrixRefusalTexts* texts = kestrixRefusalTexts(refusal);
  return texts ? texts->messageKey : "";
}

}  // namespace kestrix_refusal

namespace kestrix_start_problem {

std::string_view code(KestrixStartProblem problem) {
  return kestrixStartProblemTexts(problem).code;
}

std::string_view messageKey(KestrixStartProblem problem) {
  return kestrixStartProblemTexts(problem).messageKey;
}

KestrixStartProblemKind kind(KestrixStartProblem problem) {
  return kestrixStartProblemTexts(problem).kind;
}

std::optional<KestrixStartProblem> fromDetail(const std::optional<std::string>& message) {
  if (!message || message->empty()) return std::nullopt;
  for (const auto problem : kAll) {
    // A bare code is accepted here, unlike in customerMessageKey, which needs the colon. A code at
    // the start also goes before the phrases below.
    if (*message == code(problem) || startsWithCode(*message, code(problem))) return problem;
  }
  // Texts without a leading code still count as timeouts by their wording. The last phrase also
  // catches the Android tag, as in "x [android:carrier_timeout]".
  if (kestrixFailureTextsContains(*message, "context deadline exceeded (carrier failure:") ||
      kestrixFailureTextsContains(*message, "handshake timed out") ||
      kestrixFailureTextsContains(*message, "carrier_timeout")) {
    return KestrixStartProblem::timedOut;
  }
  return std::nullopt;
}

}  // namespace kestrix_start_problem

std::string toString(KestrixRefusal refusal) {
  const KestrixRefusalTexts* texts = kestrixRefusalTexts(refusal);
  if (texts == nullptr) throw std::out_of_range("KestrixRefusal out of range");
  return "KestrixRefusal." + std::string(texts->name);
}

std::string toString(KestrixStartProblem problem) {
  return std::string(kestrixStartProblemTexts(problem).name);
}

std::string toString(KestrixStartProblemKind kind) {
  return kind == KestrixStartProblemKind::timeout ? "KestrixStartProblemKind.timeout"
                                                  : "KestrixStartProblemKind.declined";
}

bool KestrixCachedStart::windowsAdapterBusy(std::string_view text) {
  // The text is lowered first, so the phrases compared with it must be written in lower case.
  const std::string lower = lowerAscii(text);
  return startsWith(lower, "kestrix: create wintun adapter:") &&
         kestrixFailureTextsContains(lower, "device installation mutex");
}

std::optional<std::string> KestrixCachedStart::windowsProfileRejectedKey(std::string_view text) {
  if (!kestrixFailureTextsContains(text, "kestrix: profile rejected:")) return std::nullopt;
  // Only narrows a rejection already found: the clock phrase alone, without the rejection phrase,
  // gives none.
  if (kestrixFailureTextsContains(text, "check the system clock")) return "kestrix_clock_skew";
  return "kestrix_start_server_refused";
}

// Reads the tag backwards from the closing bracket: "KESTRIX_START_DECLINED: x [android:busy]"
// gives "busy". The tag must end the text, so even a trailing space gives none.
std::optional<std::string> KestrixVPNProtocol::androidStartFailureOf(
    std::optional<std::string_view> text) {
  if (!text || text->empty() || text->back() != ']') return std::nullopt;
  const std::string_view body = text->substr(0, text->size() - 1);
  // The tag: the run of [a-z_] before "]", preceded by the opening.
  size_t start = body.size();
  // The cast matters because islower is undefined for negative char values.
  while (start > 0 && (std::islower(static_cast<unsigned char>(body[start - 1])) != 0 ||
                       body[start - 1] == '_')) {
    --start;
  }
  const std::string_view tag = body.substr(start);
  if (tag.empty() || tag.size() > kTagMaxChars) return std::nullopt;
  // The length test keeps the unsigned subtraction from wrapping. The opening includes its leading
  // space, so "x[android:busy]" is refused.
  if (start < kTagOpen.size() ||
      body.substr(start - kTagOpen.size(), kTagOpen.size()) != kTagOpen) {
    return std::nullopt;
  }
  if (std::find(kStartFailureTags.begin(), kStartFailureTags.end(), tag) ==
      kStartFailureTags.end()) {
    return std::nullopt;
  }
  return std::string(tag);
}

// The first match decides, so specific causes must stay above the general codes at the end. None
// means that no wording is known for the text.
std::optional<std::string> KestrixVPNProtocol::customerMessageKey(std::string_view text) {
  if (startsWith(text, "KESTRIX_CLOCK_SKEW:")) return "kestrix_clock_skew";
  // Both parts are needed; a rejection without "clock_skew=" goes on to the later tests.
  if (kestrixFailureTextsContains(text, "KESTRIX profile or identity rejected") &&
      kestrixFailureTextsContains(text, "clock_skew=")) {
    return "kestrix_clock_skew";
  }
  if (auto key = KestrixCachedStart::windowsProfileRejectedKey(text)) return key;
  if (startsWith(text, "CORPORATE_DEVICE_REVOKED:")) return "corporate_device_revoked";
  // Searched for anywhere and before the start codes, or "KESTRIX_START_DECLINED:
  // KESTRIX_DEVICE_KEY_UNAVAILABLE" would get only the general declined message.
  if (kestrixFailureTextsContains(text, "KESTRIX_DEVICE_KEY_UNAVAILABLE"))
    return "autofix_body_device_key";
  if (KestrixCachedStart::windowsAdapterBusy(text)) return "windows_adapter_busy";
  if (kestrixFailureTextsContains(text, "LINUX_DAEMON_SESSION_REQUIRED"))
    return "linux_daemon_session_required";
  if (kestrixFailureTextsContains(text, "Corporate access revoked") ||
      kestrixFailureTextsContains(text, "Corporate device revoked") ||
      kestrixFailureTextsContains(text, "VPN is not assigned to this employee")) {
    return "corporate_device_revoked";
  }
  if (startsWith(text, "Company access or routing policy is unavailable") ||
      startsWith(text, "Company activity notice was not accepted") ||
      startsWith(text, "Company protocol policy could not be verified") ||
      startsWith(text, "This protocol is disabled by company policy")) {
    return "business_error_generic";
  }
  // Must precede the plain SYSTEM_EXTENSION_ERROR test below, which would otherwise also take the
  // errors that mention "/Applications".
  if (kestrixFailureTextsContains(text, "SYSTEM_EXTENSION_APP_LOCATION") ||
      (kestrixFailureTextsContains(text, "SYSTEM_EXTENSION_ERROR") &&
       kestrixFailureTextsContains(text, "/Applications"))) {
    return "macos_move_to_applications";
  }
  if (kestrixFailureTextsContains(text, "SYSTEM_EXTENSION_APPROVAL_REQUIRED")) {
    return "macos_system_extension_approval_required";
  }
  if (kestrixFailureTextsContains(text, "SYSTEM_EXTENSION_ERROR"))
    return "macos_system_extension_failed";
  for (const auto refusal : kestrix_refusal::kAll) {
    if (startsWithCode(text, kestrix_refusal::code(refusal))) {
      return std::string(kestrix_refusal::messageKey(refusal));
    }
  }
  if (startsWith(text, "KESTRIX_START_TIMEOUT:") || startsWith(text, "KESTRIX_START_DECLINED:")) {
    // The tag outranks the code: carrier_timeout gives the timeout message even after
    // KESTRIX_START_DECLINED. An absent tag equals none of these names, so the text moves on to
    // the loop below.
    const auto tag = androidStartFailureOf(text);
    if (tag == "permission") return "autofix_body_device_permission";
    if (tag == "no_network") return "kestrix_start_no_network";
    if (tag == "port_closed") return "kestrix_start_port_closed";
    if (tag == "server_refused" || tag == "profile_invalid") return "kestrix_start_server_refused";
    if (tag == "carrier_timeout") return "kestrix_start_timeout";
  }
  // Reached with no tag or one without its own message, so "KESTRIX_START_DECLINED: x
  // [android:busy]" ends as "kestrix_start_declined".
  for (const auto problem : kestrix_start_problem::kAll) {
    if (startsWithCode(text, kestrix_start_problem::code(problem))) {
      return std::string(kestrix_start_problem::messageKey(problem));
    }
  }
  return std::nullopt;
}

}  // namespace quelvo
