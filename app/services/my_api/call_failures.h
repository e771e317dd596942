#pragma once
// The answers the account calls share when a call cannot finish as asked.
#include <string>
#include <utility>

#include "services/my_api/account_calls_state.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo::commerce {

// The account moved on while the call ran: the caller drops the answer by its code.
template <class T>
DataOrFailure<T> superseded(FailureCause cause = {}) {
  return DataOrFailure<T>::failure(UserText::of(kAccountSuperseded), std::move(cause),
                                   std::string(kAccountSuperseded));
}

// What a call says when the token refresh after a refusal failed.
inline UserText refreshFailedText(const AccountRefreshFailed& failed) {
  return failed.message ? *failed.message : UserText::translated("unauthorized_please_try_again");
}

}  // namespace quelvo::commerce
