#include "fakes/secret_service.h"

#include <csignal>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include "fakes/wait.h"

namespace quelvo::fakes {
namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
constexpr auto kStartLimit = std::chrono::seconds(10);

bool nameHasOwner(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kSecretsBusName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

void removeTree(const std::string& dir) {
  if (dir.empty()) return;
  GFile* root = g_file_new_for_path(dir.c_str());
  std::function<void(GFile*)> wipe = [&](GFile* f) {
    if (GFileEnumerator* e = g_file_enumerate_children(f, G_FILE_ATTRIBUTE_STANDARD_NAME,
                                                       G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                                       nullptr, nullptr)) {
      GFileInfo* info = nullptr;
      while ((info = g_file_enumerator_next_file(e, nullptr, nullptr))) {
        GFile* child = g_file_get_child(f, g_file_info_get_name(info));
        wipe(child);
        g_object_unref(child);
        g_object_unref(info);
      }
      g_object_unref(e);
    }
    g_file_delete(f, nullptr, nullptr);
  };
  wipe(root);
  g_object_unref(root);
}

}  // namespace

std::unique_ptr<SecretServiceSession> SecretServiceSession::start(std::string* whyNot) {
  auto fail = [&](std::string why) -> std::unique_ptr<SecretServiceSession> {
    if (whyNot) *whyNot = std::move(why);
    return nullptr;
  };
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return fail("no session bus (run the tests under dbus-run-session)");
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string why = error->message;
    g_error_free(error);
    return fail("session bus: " + why);
  }
  std::unique_ptr<SecretServiceSession> session(new SecretServiceSession());
  if (nameHasOwner(bus)) {
    g_object_unref(bus);
    return session;
  }

  gchar* dir = g_dir_make_tmp("quelvo-keyring-XXXXXX", &error);
  if (!dir) {
    g_object_unref(bus);
    std::string why = error->message;
    g_error_free(error);
    return fail(why);
  }
  session->dir_ = dir;
  g_free(dir);
  const std::string data = session->dir_ + "/data";
  const std::string control = session->dir_ + "/control";
  g_mkdir_with_parents(data.c_str(), 0700);
  g_mkdir_with_parents(control.c_str(), 0700);

  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "XDG_DATA_HOME", data.c_str(), TRUE);
  const gchar* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
                         "--control-directory", control.c_str(), nullptr};
  GPid pid = 0;
  gint stdinFd = -1;
  const gboolean spawned = g_spawn_async_with_pipes(
      nullptr, const_cast<gchar**>(argv), env,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, &pid, &stdinFd, nullptr, nullptr, &error);
  g_strfreev(env);
  if (!spawned) {
    g_object_unref(bus);
    std::string why = error->message;
    g_error_free(error);
    return fail("gnome-keyring-daemon: " + why);
  }
  // An empty line is the empty login password; the login keyring is made and unlocked with it.
  const char newline = '\n';
  if (write(stdinFd, &newline, 1) != 1) {
    // The daemon went away at once; the wait below reports it.
  }
  close(stdinFd);
  session->pid_ = pid;

  // Starting a daemon is outside any clock the code under test uses: a real wait is fine here.
  const bool up = waitUntil([&] { return nameHasOwner(bus); }, kStartLimit, [] { g_usleep(20000); });
  g_object_unref(bus);
  if (!up) return fail("gnome-keyring-daemon did not take " + std::string(kSecretsBusName));
  return session;
}

SecretServiceSession::~SecretServiceSession() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
  }
  removeTree(dir_);
}

}  // namespace quelvo::fakes
