#pragma once
// The account's signed-in sessions: the list, signing out one session and signing out all others.
// Each call captures the account when it is made and sends only while that account is still the
// one signed in, so a sign-out begun for one account never goes out with another's token.
#include <cstdint>
#include <vector>

#include "foundation/task.h"
#include "models/account_session.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

class AccountSessionsApi {
 public:
  // Refreshes the token first, then GET "/account/sessions".
  static Task<DataOrFailure<std::vector<AccountSession>>> getAccountSessions();
  // DELETE "/account/sessions/<id>"; one refresh and resend after a 401.
  static Task<DataOrFailure<Nothing>> revokeAccountSession(int64_t id);
  // POST "/account/sessions/revoke-others": how many sessions the backend signed out.
  static Task<DataOrFailure<int64_t>> revokeOtherAccountSessions();
};

}  // namespace quelvo
