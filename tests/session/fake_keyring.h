#pragma once
// An in-memory keyring with the ways real keyrings misbehave: it keeps what it is given, throws on
// every call, or accepts a write and goes on reading back what it held before.
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "services/my_api/session_secure_storage.h"

namespace quelvo::testing {

class FakeKeyring : public SessionSecureStorage {
 public:
  enum class Mode { keeps, throws, readsBackOther };
  Mode mode = Mode::keeps;
  std::map<std::string, std::string> values;
  // Runs after each write (a writer can lose its account here, or another writer step in).
  std::function<void(const std::string& key)> onWrite;
  int writes = 0;
  // Only removals fail.
  bool removeFails = false;

  Task<std::optional<std::string>> read(std::string key) override {
    if (mode == Mode::throws)
      throw SecureStorageError(SecureStorageError::kFailed, "keyring locked");
    auto it = values.find(key);
    if (it == values.end()) return readyTask(std::optional<std::string>());
    return readyTask(std::optional<std::string>(it->second));
  }
  Task<void> write(std::string key, std::string value) override {
    if (mode == Mode::throws)
      throw SecureStorageError(SecureStorageError::kFailed, "keyring locked");
    ++writes;
    if (mode == Mode::keeps) values[key] = value;
    if (onWrite) onWrite(key);
    return readyTask();
  }
  Task<void> remove(std::string key) override {
    if (mode == Mode::throws || removeFails)
      throw SecureStorageError(SecureStorageError::kFailed, "keyring locked");
    values.erase(key);
    return readyTask();
  }
};

}  // namespace quelvo::testing
