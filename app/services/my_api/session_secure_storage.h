#pragma once
// The keyring as the session store sees it: text values under keys. Any call may throw; a
// SecureStorageError says whether the keyring is missing ("unavailable") or failed otherwise.
// The desktop keyring plug-in is adapted to this; tests use an in-memory fake.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "foundation/task.h"

namespace quelvo {

class SecureStorageError : public std::runtime_error {
 public:
  static constexpr const char* kUnavailable = "unavailable";
  static constexpr const char* kFailed = "keyring_error";

  SecureStorageError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }
  bool unavailable() const { return code_ == kUnavailable; }

 private:
  std::string code_;
};

class SessionSecureStorage {
 public:
  virtual ~SessionSecureStorage() = default;
  virtual Task<std::optional<std::string>> read(std::string key) = 0;
  // Replaces any earlier value.
  virtual Task<void> write(std::string key, std::string value) = 0;
  // Removing an absent key is no error.
  virtual Task<void> remove(std::string key) = 0;
};

using SessionSecureStoragePtr = std::shared_ptr<SessionSecureStorage>;

// The keyring new session stores use: the one set here, else the keyring plug-in of the current
// plug-in registry, else none (the store then keeps everything in its private file).
SessionSecureStoragePtr defaultSessionSecureStorage();
void setDefaultSessionSecureStorage(SessionSecureStoragePtr storage);

}  // namespace quelvo
