#pragma once
// The backend calls of deleting the signed-in account. Billing, the capability and the deletion go
// through MyAPI's shared client at the current base; the confirmation steps go through a channel
// of their own: only the primary base, its own client without the shared interceptors (no token
// refresh, no fail-over, no replay) and no redirects, so a proof of the owner never leaves for a
// mirror. Every call is bound to an AccountDeletionSession, compared before sending and after
// every wait: a reply that arrives for another account is never used.
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/account_deletion.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

class HttpClient;

inline constexpr auto kDeletionChannelTimeout = std::chrono::seconds(12);
inline constexpr auto kDeletionBillingReceiveTimeout = std::chrono::seconds(10);

struct ConfirmationRequestArgs {
  std::optional<nlohmann::json> body;
  std::string method = "GET";
};

struct DeleteAccountArgs {
  std::optional<std::string> deletionGrant;
  std::optional<std::string> password;
};

class AccountDeletionApi {
 public:
  // The identity of the session in memory now.
  static AccountDeletionSession accountDeletionSession();

  // One confirmation step: `path` below "/account/" on the primary base; the reply's "data" map.
  static Task<DataOrFailure<nlohmann::json>> accountConfirmationRequest(
      std::string path, AccountDeletionSession session, ConfirmationRequestArgs args = {});
  // A backend code of the payload, else "session_confirmation_required" for 401, else
  // "confirmation_unavailable".
  static DataOrFailure<nlohmann::json> _accountConfirmationFailure(
      const nlohmann::json& payload, std::optional<int> status = std::nullopt,
      FailureCause cause = {});

  // GET "/account/deletion-billing"; the empty billing on anything but a 200 success.
  static Task<AccountDeletionBilling> getAccountDeletionBilling();
  // GET "/account/registration-provider".
  static Task<DataOrFailure<AccountDeletionConfirmation>> getDeletionConfirmation();
  // POST "/account/delete", then the local sign-out of the deleted account.
  static Task<DataOrFailure<Nothing>> deleteAccount(AccountDeletionConfirmation confirmation,
                                                    AccountDeletionSession session,
                                                    DeleteAccountArgs args = {});

  // The channel's client, made on first use and kept for the process.
  static HttpClient& _confirmationClient();
};

}  // namespace quelvo
