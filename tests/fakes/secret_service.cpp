/*
 * Starts a private D-Bus session bus and a gnome-keyring daemon on it, with its data in a
 * temporary directory, then points this process's DBUS_SESSION_BUS_ADDRESS at that bus. The steps
 * depend on each other: the bus address goes into the daemon's environment, and the process's own
 * variable changes only once the secrets name is owned. The session object records each resource
 * as it is made, so its destructor can undo a start that stopped halfway.
 */
#include "fakes/secret_service.h"

#include <gio/gio.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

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
  // A failed or timed-out call counts as not owned, so the caller's polling simply goes on.
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

void removeTree(const std::string& dir) {
  // No directory was made if start() failed at its first step.
  if (dir.empty()) return;
  GFile* root = g_file_new_for_path(dir.c_str());
  std::function<void(GFile*)> wipe = [&](GFile* f) {
    if (GFileEnumerator* e =
            g_file_enumerate_children(f, G_FILE_ATTRIBUTE_STANDARD_NAME,
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr)) {
      GFileInfo* info = nullptr;
      while ((info = g_file_enumerator_next_file(e, nullptr, nullptr))) {
        GFile* child = g_file_get_child(f, g_file_info_get_name(info));
        wipe(child);
        g_object_unref(child);
        g_object_unref(info);
      }
      g_object_unref(e);
    }
    // Comes after the children because a directory can be deleted only when empty. For a plain
    // file the enumeration yields nothing and this removes it directly. Errors are ignored.
    g_file_delete(f, nullptr, nullptr);
  };
  wipe(root);
  g_object_unref(root);
}

}  // namespace

namespace {

// Runs in the child: a test that crashes or is killed takes its daemons with it.
void neverOutliveTheTest(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

void stop(int pid) {
  // A daemon that was not started has no positive pid, and kill() with 0 would signal the test's
  // whole process group.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  // Waits for the exit and reaps the child, which the spawn flags leave to us. The data directory
  // is thus removed after the daemon has gone.
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
}

std::string readLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waits in slices of 100 ms so that the deadline is checked again even when nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    char chunk[512];
    const auto n = read(fd, chunk, sizeof(chunk));
    // End of file means the writer closed its output, for example because it died.
    if (n <= 0) break;
    line.append(chunk, static_cast<size_t>(n));
  }
  const auto nl = line.find('\n');
  // Text without a newline counts as no line, so a half-written address is not used.
  return nl == std::string::npos ? std::string() : line.substr(0, nl);
}

}  // namespace

std::unique_ptr<SecretServiceSession> SecretServiceSession::start(std::string* whyNot) {
  // Owned from the start, so every failure return below runs the destructor on what exists so far.
  std::unique_ptr<SecretServiceSession> session(new SecretServiceSession());
  auto fail = [&](std::string why) -> std::unique_ptr<SecretServiceSession> {
    if (whyNot) *whyNot = std::move(why);
    return nullptr;  // the destructor cleans up what was started
  };
  GError* error = nullptr;
  auto takeError = [&] {
    std::string why = error ? error->message : "unknown error";
    // Resets the pointer to null, which GLib requires before the same variable is passed to
    // another call.
    g_clear_error(&error);
    return why;
  };

  gchar* dir = g_dir_make_tmp("quelvo-keyring-XXXXXX", &error);
  if (!dir) return fail(takeError());
  session->dir_ = dir;
  g_free(dir);
  const std::string data = session->dir_ + "/data";
  const std::string control = session->dir_ + "/control";
  g_mkdir_with_parents(data.c_str(), 0700);
  g_mkdir_with_parents(control.c_str(), 0700);

  // The bus: dbus-daemon prints its address once it listens.
  const gchar* busArgv[] = {"dbus-daemon", "--session",       "--nofork",
                            "--nosyslog",  "--print-address", nullptr};
  GPid busPid = 0;
  gint busOut = -1;
  if (!g_spawn_async_with_pipes(
          nullptr, const_cast<gchar**>(busArgv), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
          neverOutliveTheTest, nullptr, &busPid, nullptr, &busOut, nullptr, &error))
    return fail("dbus-daemon: " + takeError());
  // Stored before the address is read, so the bus is stopped even if it prints nothing.
  session->busPid_ = busPid;
  session->address_ = readLine(busOut, kStartLimit);
  close(busOut);
  if (session->address_.empty()) return fail("dbus-daemon printed no address");

  // A copy for the daemon alone; the test's own environment is still untouched. XDG_DATA_HOME
  // keeps the keyring files out of the user's real data directory.
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", session->address_.c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", data.c_str(), TRUE);
  const gchar* argv[] = {
      "gnome-keyring-daemon", "--foreground",  "--unlock", "--components=secrets",
      "--control-directory",  control.c_str(), nullptr};
  GPid pid = 0;
  gint stdinFd = -1;
  const gboolean spawned = g_spawn_async_with_pipes(
      nullptr, const_cast<gchar**>(argv), env,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      neverOutliveTheTest, nullptr, &pid, &stdinFd, nullptr, nullptr, &error);
  g_strfreev(env);
  if (!spawned) return fail("gnome-keyring-daemon: " + takeError());
  session->keyringPid_ = pid;
  // An empty line is the empty login password; the login keyring is made and unlocked with it.
  const char newline = '\n';
  if (write(stdinFd, &newline, 1) != 1) {
    // The daemon went away at once; the wait below reports it.
  }
  // Closing the pipe marks the end of the password input.
  close(stdinFd);

  // A connection of its own instead of GLib's shared session bus, which the process may already
  // have opened at another address.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      session->address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) return fail("private session bus: " + takeError());
  // Starting daemons is outside any clock the code under test uses: a real wait is fine here.
  const bool up =
      waitUntil([&] { return nameHasOwner(bus); }, kStartLimit, [] { g_usleep(20000); });
  g_object_unref(bus);
  if (!up) return fail("gnome-keyring-daemon did not take " + std::string(kSecretsBusName));

  // Reached only when everything is up, so a failed start never changes the variable. If it was
  // not set before, the destructor unsets it again.
  if (const char* old = g_getenv("DBUS_SESSION_BUS_ADDRESS")) session->previousAddress_ = old;
  g_setenv("DBUS_SESSION_BUS_ADDRESS", session->address_.c_str(), TRUE);
  session->envSet_ = true;
  return session;
}

SecretServiceSession::~SecretServiceSession() {
  // The keyring daemon goes before the bus it is connected to, and both go before the directory
  // they were started with is removed.
  stop(keyringPid_);
  stop(busPid_);
  if (envSet_) {
    if (previousAddress_)
      g_setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), TRUE);
    else
      g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  removeTree(dir_);
}

}  // namespace quelvo::fakes
