#pragma once
// The records of deleting the signed-in account: the identity a deletion flow is bound to, the
// billing that outlives the account, the proof the backend asks for, a browser confirmation and
// its status, and the test of a deletion reply. Every parser of a backend reply is strict: what it
// does not understand fails with "confirmation_unavailable" (billing alone is never a failure).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/my_api/data_or_failure.h"

namespace quelvo {

// The error codes of the deletion flow.
namespace deletion_code {
inline constexpr const char* kConfirmationUnavailable = "confirmation_unavailable";
inline constexpr const char* kProviderConfirmationUnavailable = "provider_confirmation_unavailable";
inline constexpr const char* kSessionConfirmationRequired = "session_confirmation_required";
inline constexpr const char* kAccountIdentityChanged = "account_identity_changed";
inline constexpr const char* kIdentityEnrollmentRequired = "identity_enrollment_required";
inline constexpr const char* kConfirmationRequired = "confirmation_required";
inline constexpr const char* kConfirmationRateLimited = "confirmation_rate_limited";
inline constexpr const char* kAccountCodeDeliveryFailed = "account_code_delivery_failed";
inline constexpr const char* kInvalidPayload = "invalid_payload";
inline constexpr const char* kInvalidChallenge = "invalid_challenge";
inline constexpr const char* kChallengeAlreadyUsed = "challenge_already_used";
inline constexpr const char* kProviderConfirmationFailed = "provider_confirmation_failed";
inline constexpr const char* kInvalidAccountCode = "invalid_account_code";
inline constexpr const char* kIdentityEnrollmentConflict = "identity_enrollment_conflict";
inline constexpr const char* kDeletionStatusUnavailable = "deletion_status_unavailable";
// Made only by the client.
inline constexpr const char* kConfirmationExpired = "confirmation_expired";
inline constexpr const char* kConfirmationBrowserFailed = "confirmation_browser_failed";
inline constexpr const char* kPasswordRejected = "password_rejected";
}  // namespace deletion_code

// One of the fifteen codes the backend may send as "error_code".
bool isBackendDeletionCode(std::string_view code);
// The user text of a code: the translation of "p05_" and the code.
UserText deletionCodeText(std::string_view code);

template <class T = Nothing>
DataOrFailure<T> deletionFailure(std::string_view code, FailureCause cause = {}) {
  return DataOrFailure<T>::failure(deletionCodeText(code), std::move(cause), std::string(code));
}

struct AccountDeletionSession {
  int64_t revision = 0;
  std::string clientId;
  std::string sid;

  // The "client_id" and "sid" text claims of an unverified token (empty when absent).
  static AccountDeletionSession of(int64_t revision, const std::optional<std::string>& token);
  bool sameAs(const AccountDeletionSession& other) const {
    return revision == other.revision && clientId == other.clientId && sid == other.sid;
  }
};

struct DeletionBillingSubscription {
  std::string provider;  // "apple", "googleplay" or "site"
  std::string renewal;   // "on", "off" or "unknown"
  bool operator==(const DeletionBillingSubscription&) const = default;
};

struct AccountDeletionBilling {
  bool complete = false;
  std::vector<DeletionBillingSubscription> subscriptions;

  static AccountDeletionBilling fromJson(const nlohmann::json& data);
};

enum class AccountDeletionMode {
  password,
  legacyConfirmation,
  unavailable,
  sessionConfirmationRequired,
  identityEnrollmentRequired,
  providerConfirmation,
};

std::string_view accountDeletionModeWireName(AccountDeletionMode mode);
std::optional<AccountDeletionMode> accountDeletionModeFromWire(std::string_view name);

struct AccountDeletionConfirmation {
  std::string provider;  // "regular", "google" or "apple"
  AccountDeletionMode mode = AccountDeletionMode::password;
  bool grantRequired = false;

  static DataOrFailure<AccountDeletionConfirmation> fromJson(const nlohmann::json& data);
};

inline constexpr const char* kDeletionPurposeDelete = "account_delete";
inline constexpr const char* kDeletionPurposeEnroll = "oauth_identity_enroll";
inline constexpr const char* kDeletionBrowserPath = "/api/account/oauth-action/browser";

struct AccountDeletionChallenge {
  std::string challengeId;
  std::string uri;
  std::string purpose;
  int64_t expiresIn = 0;

  static DataOrFailure<AccountDeletionChallenge> fromJson(const nlohmann::json& data, bool enroll);
  // The browser page of the challenge resolved against the primary API base, or none when the
  // link is anything but the backend's own relative browser link for exactly this challenge.
  static std::optional<std::string> launchUri(std::string_view link, std::string_view challengeId);
  static std::optional<std::string> launchUri(std::string_view link, std::string_view challengeId,
                                              const std::string& primaryBase);
};

struct AccountDeletionStatus {
  std::string status;  // created, launched, processing, verified, consumed, failed
  int64_t expiresIn = 0;

  static DataOrFailure<AccountDeletionStatus> fromJson(const nlohmann::json& data,
                                                       std::string_view purpose);
};

struct AccountDeletionReceipt {
  // The reply says the account is gone, in both of the ways it must.
  static bool confirmed(const nlohmann::json& reply);
};

// "p05_" followed by 43 characters of A-Z, a-z, 0-9, "_" and "-".
bool isDeletionChallengeId(std::string_view text);
// Exactly 43 characters of that set.
bool isDeletionGrant(std::string_view text);
// The confirmation channel's base test: https with a host (http only on loopback), no user
// information, query or fragment, and the path exactly "/api".
bool isDeletionChannelBase(const std::string& base);

}  // namespace quelvo
