#pragma once
// The answer to one method call: a result, a platform error, or "not implemented" when nothing
// handles the channel or the method.
#include <stdexcept>
#include <string>

#include "channels/encodable_value.h"

namespace quelvo {

struct MethodError {
  std::string code;
  std::string message;
  EncodableValue details;
};

class MethodResult {
 public:
  enum class Kind { success, error, notImplemented };

  static MethodResult success(EncodableValue value = {}) {
    return MethodResult(Kind::success, std::move(value), {});
  }
  static MethodResult error(std::string code, std::string message = {},
                            EncodableValue details = {}) {
    return MethodResult(Kind::error, {},
                        MethodError{std::move(code), std::move(message), std::move(details)});
  }
  static MethodResult notImplemented() { return MethodResult(Kind::notImplemented, {}, {}); }

  Kind kind() const { return kind_; }
  bool isSuccess() const { return kind_ == Kind::success; }
  bool isError() const { return kind_ == Kind::error; }
  bool isNotImplemented() const { return kind_ == Kind::notImplemented; }
  const EncodableValue& value() const { return value_; }
  const MethodError& error() const { return error_; }

 private:
  MethodResult(Kind kind, EncodableValue value, MethodError error)
      : kind_(kind), value_(std::move(value)), error_(std::move(error)) {}
  Kind kind_;
  EncodableValue value_;
  MethodError error_;
};

// Raised by typed platform services (the keyring, the URL launcher, ...) when the platform refuses
// or cannot serve a call. A method handler that throws it answers the call with its code.
class PlatformException : public std::runtime_error {
 public:
  PlatformException(std::string code, std::string message = {}, EncodableValue details = {})
      : std::runtime_error(code + (message.empty() ? "" : ": " + message)),
        code_(std::move(code)),
        message_(std::move(message)),
        details_(std::move(details)) {}
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  const EncodableValue& details() const { return details_; }

 private:
  std::string code_;
  std::string message_;
  EncodableValue details_;
};

// The code of a platform service that cannot run here (no Secret Service, no recorder, no tray).
inline constexpr const char* kPlatformUnavailable = "unavailable";

}  // namespace quelvo
