#pragma once
// Text entries in the desktop keyring, one schema for the application. Every call may throw
// PlatformException: code kPlatformUnavailable when no Secret Service runs (callers fall back to
// their file), "keyring_error" for any other failure.
#include <optional>
#include <string>

#include "channels/method_result.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kKeyringError = "keyring_error";

class SecureStorage {
 public:
  static constexpr const char* kServiceName = "secure_storage";
  virtual ~SecureStorage() = default;
  virtual Task<std::optional<std::string>> read(std::string key) = 0;
  // Replaces any earlier value.
  virtual Task<void> write(std::string key, std::string value) = 0;
  // Removing an absent entry is no error.
  virtual Task<void> remove(std::string key) = 0;
  // False when no Secret Service answers; never throws.
  virtual Task<bool> isAvailable() = 0;
};

}  // namespace quelvo
