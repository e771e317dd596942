#pragma once
// The desktop keyring through libsecret: one schema named after the application id, entries
// told apart by the attribute "key".
#include "platform/secure_storage.h"

namespace quelvo::desktop {

class LibsecretStorage : public SecureStorage {
 public:
  Task<std::optional<std::string>> read(std::string key) override;
  Task<void> write(std::string key, std::string value) override;
  Task<void> remove(std::string key) override;
  Task<bool> isAvailable() override;
};

}  // namespace quelvo::desktop
