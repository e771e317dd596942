#pragma once
// The result of every backend call: the data, or a user text with a machine code and optional
// details. failure() also records an "app_error" event (unless the cause was already reported as
// a network failure); expected() is a failure that is part of normal operation and records nothing.
#include <any>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "services/my_api/failure_cause.h"
#include "services/my_api/user_text.h"

namespace quelvo {

using Nothing = std::monostate;

namespace detail {
// Records the handled-failure event through the diagnostics seam.
void recordHandledFailure(const UserText& message, const std::optional<std::string>& code,
                          const FailureCause& cause);
}  // namespace detail

template <class T = Nothing>
class DataOrFailure {
 public:
  static DataOrFailure data(T value = T{}) {
    DataOrFailure r;
    r.value_ = std::move(value);
    return r;
  }
  static DataOrFailure failure(UserText message, FailureCause cause = {},
                               std::optional<std::string> code = std::nullopt,
                               std::any details = {}) {
    detail::recordHandledFailure(message, code, cause);
    return expected(std::move(message), std::move(code), std::move(details));
  }
  static DataOrFailure expected(UserText message, std::optional<std::string> code = std::nullopt,
                                std::any details = {}) {
    DataOrFailure r;
    r.message_ = std::move(message);
    r.code_ = std::move(code);
    r.details_ = std::move(details);
    return r;
  }
  // The same failure for another payload type.
  template <class U>
  DataOrFailure<U> as() const {
    return DataOrFailure<U>::expected(*message_, code_, details_);
  }

  bool isSuccess() const { return !message_.has_value(); }
  const std::optional<T>& value() const { return value_; }
  const std::optional<UserText>& message() const { return message_; }
  const std::optional<std::string>& code() const { return code_; }
  const std::any& details() const { return details_; }
  template <class D>
  const D* detailsAs() const {
    return std::any_cast<D>(&details_);
  }

 private:
  DataOrFailure() = default;
  std::optional<T> value_;
  std::optional<UserText> message_;
  std::optional<std::string> code_;
  std::any details_;
};

}  // namespace quelvo
