/*
 * Picks the keyring that new session stores are built on: the one set by hand, else an adapter
 * over the plug-in registered with the platform. The adapter hands calls through and turns a
 * PlatformException into a SecureStorageError, so session code need not know the plug-in's own
 * error type.
 */
#include "services/my_api/session_secure_storage.h"

#include "channels/method_result.h"
#include "channels/plugin_registry.h"
#include "platform/secure_storage.h"

namespace quelvo {

namespace {

SessionSecureStoragePtr& slot() {
  static SessionSecureStoragePtr storage;
  return storage;
}

// The keyring plug-in's refusals as the session store's errors.
class PlatformKeyring : public SessionSecureStorage {
 public:
  explicit PlatformKeyring(std::shared_ptr<SecureStorage> inner) : inner_(std::move(inner)) {}

  Task<std::optional<std::string>> read(std::string key) override {
    try {
      co_return co_await inner_->read(std::move(key));
    } catch (const PlatformException& e) {
      // The code is carried over unchanged, so unavailable() still answers correctly; exceptions
      // of other types pass through as they are.
      throw SecureStorageError(e.code(), e.what());
    }
  }
  Task<void> write(std::string key, std::string value) override {
    try {
      co_await inner_->write(std::move(key), std::move(value));
    } catch (const PlatformException& e) {
      throw SecureStorageError(e.code(), e.what());
    }
  }
  Task<void> remove(std::string key) override {
    try {
      co_await inner_->remove(std::move(key));
    } catch (const PlatformException& e) {
      throw SecureStorageError(e.code(), e.what());
    }
  }

 private:
  std::shared_ptr<SecureStorage> inner_;
};

}  // namespace

SessionSecureStoragePtr defaultSessionSecureStorage() {
  if (slot()) return slot();
  // The adapter is not put into the slot: a storage set later, or another registry, counts from
  // the next call.
  if (auto platform = platformService<SecureStorage>())
    return std::make_shared<PlatformKeyring>(platform);
  return nullptr;
}

void setDefaultSessionSecureStorage(SessionSecureStoragePtr storage) {
  slot() = std::move(storage);
}

}  // namespace quelvo
