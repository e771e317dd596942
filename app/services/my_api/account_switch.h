#pragma once
// The failures of switching accounts that the accounts page shows.
#include <stdexcept>
#include <string>

namespace quelvo {

// The old account's tunnel could not be stopped, so the switch did not happen. The reason is
// "timeout", "not_stopped", a platform code or a stable kind name of the error.
class AccountSwitchVpnStopException : public std::runtime_error {
 public:
  explicit AccountSwitchVpnStopException(std::string reason)
      : std::runtime_error("AccountSwitchVpnStopException(" + reason + ")"),
        reason(std::move(reason)) {}
  std::string reason;
};

// A saved entry that cannot be signed in with ("Sign in again").
class SavedAccountFormatError : public std::runtime_error {
 public:
  explicit SavedAccountFormatError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quelvo
