/*
 * Rewrites the properties of "app_error" events and hands the properties of other events back
 * untouched. forEvent first settles the code, taking the event's own or one implied by its
 * "source", and passes it through _code, which lets through listed codes and HTTP status codes
 * only. It then settles "where", which three sources dictate and which is otherwise checked by
 * isKnownOrigin. Whatever is not recognised ends as "unknown".
 */
#include "services/my_api/app_error_metadata.h"

#include <array>
#include <nlohmann/json.hpp>

namespace quelvo {

namespace {

// The size must match the number of entries. A size set too high leaves empty views at the end,
// and in() would then accept "" as a known code.
constexpr std::array<std::string_view, 39> kKnownCodes = {
    "unknown",
    kToolkitErrorCode,
    "unhandled_platform_error",
    "notification_initialization_failed",
    "play_consume_pending",
    "scope_unavailable",
    "configuration_failed",
    "configuration_unavailable",
    "cleanup_failed",
    "outcome_storage_failed",
    "os_submission_failed",
    "explanation_open_failed",
    "account_superseded",
    "auth_superseded",
    "session_persistence_failed",
    "rejected",
    "email_taken",
    "apple_email_missing",
    "not_signed_in",
    "provider_unavailable",
    "store_environment_unavailable",
    "store_quote_unavailable",
    "store_purchase_in_progress",
    "store_purchase_rejected",
    "checkout_processing",
    "services_auth",
    "services_timeout",
    "services_invalid_response",
    "configuration_superseded",
    "configuration_timeout",
    "configuration_invalid_response",
    "autofix_unavailable",
    "autofix_too_often",
    "net_hostLookupFailed",
    "net_connectionRefused",
    "net_certificateRejected",
    "net_handshakeInterrupted",
    "net_timedOut",
    "net_unreachable",
};

constexpr std::array<std::string_view, 7> kKnownOrigins = {
    "unknown",           "data_or_failure", "my_purch",           "blocked_os_notice",
    kToolkitErrorOrigin, "platform",        "LocalNotifier.init",
};

// Each of these is also in kKnownCodes and has to stay there: forEvent passes the state on to
// _code, which would otherwise turn it into "unknown".
constexpr std::array<std::string_view, 7> kBlockedRuleStates = {
    "scope_unavailable",      "configuration_failed", "configuration_unavailable", "cleanup_failed",
    "outcome_storage_failed", "os_submission_failed", "explanation_open_failed",
};

template <size_t N>
bool in(const std::array<std::string_view, N>& list, std::string_view v) {
  for (auto item : list) {
    if (item == v) return true;
  }
  return false;
}

bool isHttpStatusCode(std::string_view v) {
  // The length test comes first so that the indexing below stays in bounds. "http_404" passes;
  // "http_600", "http_099" and "http_4040" do not.
  if (v.size() != 8 || v.substr(0, 5) != "http_") return false;
  if (v[5] < '1' || v[5] > '5') return false;
  return v[6] >= '0' && v[6] <= '9' && v[7] >= '0' && v[7] <= '9';
}

// Returns a copy, so forEvent can change the object afterwards. A missing key and a value that is
// no object both give null.
nlohmann::json member(const nlohmann::json& obj, const char* k) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(k);
  return it == obj.end() ? nlohmann::json() : *it;
}

}  // namespace

bool AppErrorMetadata::isKnownOrigin(std::string_view where) { return in(kKnownOrigins, where); }

std::string AppErrorMetadata::_code(const nlohmann::json& value) {
  if (!value.is_string()) return "unknown";
  const auto& s = value.get_ref<const std::string&>();
  if (in(kKnownCodes, s) || isHttpStatusCode(s)) return s;
  return "unknown";
}

nlohmann::json AppErrorMetadata::forEvent(std::string_view name, const nlohmann::json& properties) {
  if (name != "app_error") return properties;
  nlohmann::json out = properties.is_object() ? properties : nlohmann::json::object();
  const nlohmann::json sourceValue = member(out, "source");
  const std::string source = sourceValue.is_string() ? sourceValue.get<std::string>() : "";

  nlohmann::json raw = member(out, "code");
  // Only a missing or null code is derived from the source. A code that is present but not listed
  // becomes "unknown" without a fallback. For example, source "handled_failure" with error_code
  // "http_503" and no code gives code "http_503".
  if (raw.is_null()) {
    if (source == "handled_failure") {
      raw = member(out, "error_code");
    } else if (source == "store_consume_after_delivery") {
      raw = "play_consume_pending";
    } else if (source == "blocked_rule") {
      nlohmann::json state = member(out, "state");
      // A state outside the list leaves raw null, which _code turns into "unknown".
      if (state.is_string() && in(kBlockedRuleStates, state.get<std::string>())) raw = state;
    }
  }
  out["code"] = _code(raw);

  // These three sources overwrite whatever "where" the event carried, even a known one. For other
  // sources a known origin is kept.
  if (source == "handled_failure") {
    out["where"] = "data_or_failure";
  } else if (source == "store_consume_after_delivery") {
    out["where"] = "my_purch";
  } else if (source == "blocked_rule") {
    out["where"] = "blocked_os_notice";
  } else {
    nlohmann::json where = member(out, "where");
    if (!(where.is_string() && isKnownOrigin(where.get<std::string>()))) out["where"] = "unknown";
  }
  return out;
}

}  // namespace quelvo
