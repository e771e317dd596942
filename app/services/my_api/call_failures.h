#pragma once
// The answers the account calls share when a call cannot finish as asked.
#include <exception>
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

// The failure of an error that is no HTTP one: its own text, or "unexpected_error" for a thrown
// object that is no std::exception.
template <class T>
DataOrFailure<T> otherFailure(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return DataOrFailure<T>::failure(UserText::of(e.what()), failureCauseOf(error));
  } catch (...) {
  }
  return DataOrFailure<T>::failure(UserText::translated("unexpected_error"), failureCauseOf(error));
}

// The failure of what a call raised: a failed refresh keeps its text and the refused request, an
// HTTP error is read by `onHttp`, any other error carries its own text.
template <class T, class OnHttp>
DataOrFailure<T> failureOfRaised(const std::exception_ptr& error, OnHttp&& onHttp) {
  using Result = DataOrFailure<T>;
  try {
    std::rethrow_exception(error);
  } catch (const AccountRefreshFailed& e) {
    return Result::failure(refreshFailedText(e), e.error);
  } catch (const HttpClientError& e) {
    return onHttp(e);
  } catch (...) {
  }
  return otherFailure<T>(error);
}

}  // namespace quelvo::commerce
