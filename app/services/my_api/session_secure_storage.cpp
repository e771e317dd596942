#include "services/my_api/session_secure_storage.h"

namespace quelvo {

namespace {
SessionSecureStoragePtr& slot() {
  static SessionSecureStoragePtr storage;
  return storage;
}
}  // namespace

SessionSecureStoragePtr defaultSessionSecureStorage() { return slot(); }
void setDefaultSessionSecureStorage(SessionSecureStoragePtr storage) { slot() = std::move(storage); }

}  // namespace quelvo
