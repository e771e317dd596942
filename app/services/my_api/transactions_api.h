#pragma once
// The account's payment history, GET "/transactions/history". The call is bound to the account it
// was made for: it goes out with that account's token only while that account is signed in, and
// an answer arriving after a switch is dropped rather than shown as the new account's.
#include <optional>
#include <vector>

#include "foundation/task.h"
#include "models/transaction.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

inline constexpr const char* kTransactionHistoryPath = "/transactions/history";

class TransactionsApi {
 public:
  // One refresh and resend after a 401; none as the scope: the account signed in now.
  static Task<DataOrFailure<std::vector<Transaction>>> getTransactionHistory(
      std::optional<AccountRequestScope> accountScope = std::nullopt);
};

}  // namespace quelvo
