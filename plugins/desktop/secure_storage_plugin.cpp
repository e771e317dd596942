/*
 * Keeps string secrets in the desktop keyring through libsecret's asynchronous calls. Each
 * operation starts a call, suspends until it completes, and takes the outcome from the matching
 * finish function. Errors pass through raise, whose exception code tells an unreachable keyring
 * from other failures, and isAvailable depends on that distinction.
 */
#include "desktop/secure_storage_plugin.h"

#include <libsecret/secret.h>

#include "desktop/plugins.h"
#include "foundation/app_id.h"
#include "foundation/gio_async.h"
#include "foundation/log.h"

namespace quelvo::desktop {
namespace {
constexpr Logger kLog("keyring");

// Lookups match on the schema name and the attribute, so changing either one would hide entries
// already stored. The null attribute name ends the list.
const SecretSchema* schema() {
  static const SecretSchema s = {
      kAppId,
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &s;
}

// No session bus, or nobody owns the Secret Service name on it.
bool isUnavailable(const GError* error) {
  // Error codes are plain numbers that repeat between domains, so the domain has to be compared
  // first. A bus error outside the list, such as denied access, counts as a keyring error.
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        return true;
      default:
        return false;
    }
  }
  // Failures to reach the bus itself come as I/O errors.
  return error->domain == G_IO_ERROR;
}

// Takes ownership of the error. Its class and message are read before it is freed, since both are
// needed for the log line and the exception.
[[noreturn]] void raise(const char* what, GError* error) {
  const bool unavailable = isUnavailable(error);
  std::string message = error->message ? error->message : "";
  g_error_free(error);
  kLog.debug("{} failed ({}): {}", what, unavailable ? "unavailable" : "error", message);
  throw PlatformException(unavailable ? kPlatformUnavailable : kKeyringError, message);
}

}  // namespace

Task<std::optional<std::string>> LibsecretStorage::read(std::string key) {
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    // The lambda borrows key, which is the coroutine's own by-value parameter and so lives across
    // the suspension.
    secret_password_lookup(schema(), nullptr, cb, ud, "key", key.c_str(), nullptr);
  });
  GError* error = nullptr;
  gchar* value = secret_password_lookup_finish(r, &error);
  // The error is tested first because a null value alone only means that no entry has this key.
  if (error) raise("read", error);
  if (!value) co_return std::nullopt;
  std::string out(value);
  // libsecret allocated the value, so it goes back through the library's own function, which also
  // wipes it.
  secret_password_free(value);
  co_return out;
}

Task<void> LibsecretStorage::write(std::string key, std::string value) {
  // The label is what keyring tools show to the user; lookups use the attribute instead.
  const std::string label = "QuelvoVPN: " + key;
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                          nullptr, cb, ud, "key", key.c_str(), nullptr);
  });
  GError* error = nullptr;
  if (!secret_password_store_finish(r, &error) && error) raise("write", error);
}

Task<void> LibsecretStorage::remove(std::string key) {
  GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
    secret_password_clear(schema(), nullptr, cb, ud, "key", key.c_str(), nullptr);
  });
  GError* error = nullptr;
  // False without an error: there was nothing to remove.
  if (!secret_password_clear_finish(r, &error) && error) raise("remove", error);
}

Task<bool> LibsecretStorage::isAvailable() {
  try {
    // The probe entry need not exist, because a missing one reads as nullopt without throwing.
    co_await read("__availability_probe__");
    co_return true;
  } catch (const PlatformException& e) {
    // Failures with another code still count as available, since the keyring was reached.
    co_return e.code() != kPlatformUnavailable;
  }
}

void registerSecureStorage(PluginRegistrar& registrar) {
  registrar.provide<SecureStorage>(std::make_shared<LibsecretStorage>());
}

}  // namespace quelvo::desktop
