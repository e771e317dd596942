/*
 * Turns a failed free-tariff answer into a reason code and then into the text a user reads.
 * fromBody() extracts the code from either of two body shapes and passes it through canonical(),
 * so later comparisons see one spelling. describe() then picks the text by falling through local
 * translation, server message and capabilities text. describeBlocked() has no server message to
 * offer, so it tries the capabilities first and ends in describe() for the rest.
 */
#include "services/free_vpn/free_vpn_error.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "localization/ascii_trim.h"
#include "localization/translations.h"

namespace quelvo {

namespace {

// The array size must match the entries: a larger one would leave empty views at the end, and an
// empty reason would then count as known.
constexpr std::array<std::string_view, 17> kFreeKnownReasons = {
    "free_paused",
    "free_client_outdated",
    "free_pool_unavailable",
    "free_kestrix_unavailable",
    "free_environment_disabled",
    "free_domestic_policy_missing",
    "free_no_seats",
    "free_session_other_device",
    "free_exit_in_home_country",
    "free_validation",
    "free_domestic_profile_mismatch",
    "free_notifications_required",
    "free_unavailable",
    "free_sign_in_required",
    "free_connect_unconfirmed",
    "free_network",
    "linux_daemon_not_running",
};

// free_period_expired stands here but not among the known reasons, so it suggests an upgrade while
// a server message may still replace its local text.
constexpr std::array<std::string_view, 8> kFreeUpgradeReasons = {
    "free_no_seats",
    "free_period_expired",
    "free_notifications_required",
    "free_paused",
    "free_pool_unavailable",
    "free_kestrix_unavailable",
    "free_environment_disabled",
    "free_unavailable",
};

std::string freeErrorText(const nlohmann::json& object, const char* key) {
  const nlohmann::json* m = jsonMember(object, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

// An integer >= 0 that fits; a real, a text or a negative number is none.
std::optional<int64_t> freeErrorWait(const nlohmann::json& value) {
  // Unsigned values are tested first because is_number_integer() is true for them too, and reading
  // 2^63 or more as int64_t would turn it negative.
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return value.get<int64_t>();
  return std::nullopt;
}

UserText freeUnavailableText() { return UserText::translated("free_error_free_unavailable"); }

}  // namespace

bool FreeVpnError::isKnownReason(std::string_view reason) {
  for (const auto r : kFreeKnownReasons) {
    if (r == reason) return true;
  }
  return false;
}

std::string FreeVpnError::canonical(std::string code) {
  if (code == "free_session_active") return "free_session_other_device";
  return code;
}

std::optional<FreeVpnError> FreeVpnError::fromBody(const nlohmann::json& input) {
  const nlohmann::json& body = withinJsonDepth(input);
  if (!body.is_object()) return std::nullopt;
  if (const nlohmann::json* error = jsonMember(body, "error"); error && error->is_object()) {
    if (const nlohmann::json* code = jsonMember(*error, "code"); code && code->is_string()) {
      FreeVpnError e{canonical(code->get<std::string>()), freeErrorText(*error, "message"), {}};
      // Only the nested form carries a wait; the flat one leaves it unset.
      if (const nlohmann::json* r = jsonMember(*error, "retry_after_s"))
        e.retryAfterS = freeErrorWait(*r);
      return e;
    }
  }
  const nlohmann::json* code = jsonMember(body, "error_code");
  // A null error_code falls back to code, but one of another type, such as the number 5, gives no
  // error at all.
  if (!code || code->is_null()) code = jsonMember(body, "code");
  if (!code || !code->is_string() || code->get<std::string>().empty()) return std::nullopt;
  return FreeVpnError{canonical(code->get<std::string>()), freeErrorText(body, "message"), {}};
}

bool FreeVpnError::suggestsUpgrade() const {
  for (const auto r : kFreeUpgradeReasons) {
    if (r == reason) return true;
  }
  return false;
}

UserText FreeVpnError::describe(const FreeVpnCapabilities* capabilities) const {
  if (isKnownReason(reason)) {
    // The daemon reason is itself the translation key; free_paused becomes free_error_free_paused.
    return UserText::translated(reason == "linux_daemon_not_running" ? reason
                                                                     : "free_error_" + reason);
  }
  if (std::string text = trimAscii(message); !text.empty()) return UserText::of(text);
  if (capabilities) {
    if (auto text = capabilities->messageFor(reason, Translations::language()))
      return UserText::of(*text);
  }
  // An ended free period is no passing outage: "try again later" would send the user round.
  if (periodExpired()) return UserText::translated("free_error_free_period_expired");
  return freeUnavailableText();
}

UserText FreeVpnError::describeBlocked(const FreeVpnCapabilities* capabilities) {
  const std::string reason = capabilities ? capabilities->blockedReason : std::string();
  // Also covers absent capabilities, so the pointer is non-null below.
  if (reason.empty()) return freeUnavailableText();
  if (!isKnownReason(reason)) {
    if (auto text = capabilities->messageFor(reason, Translations::language()))
      return UserText::of(*text);
  }
  return FreeVpnError{reason, {}, {}}.describe(capabilities);
}

}  // namespace quelvo
