/*
 * Runs a dbus-daemon in a temporary directory for as long as the object lives. start() writes the
 * configuration there, spawns the daemon and reads the address from its output; the destructor
 * stops the daemon before it clears the directory. A process uses the bus only after
 * useForThisProcess() has put the address into its environment.
 */
#include "desktop_session/private_bus.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace quelvo::desktop_session {
namespace {

constexpr const char* kConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@DIR@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace

std::unique_ptr<PrivateBus> PrivateBus::start(std::string* whyNot) {
  auto fail = [&](std::string why) -> std::unique_ptr<PrivateBus> {
    if (whyNot) *whyNot = std::move(why);
    return nullptr;
  };
  GError* error = nullptr;
  gchar* dir = g_dir_make_tmp("quelvo-bus-XXXXXX", &error);
  if (!dir) {
    std::string why = error->message;
    g_error_free(error);
    return fail(why);
  }
  // The object owns the directory from here on, so each later failure removes it through the
  // destructor.
  std::unique_ptr<PrivateBus> bus(new PrivateBus());
  bus->dir_ = dir;
  g_free(dir);
  std::string config = kConfig;
  // 5 is the length of "@DIR@"; the daemon's socket then lies inside the temporary directory.
  config.replace(config.find("@DIR@"), 5, bus->dir_);
  const std::string configPath = bus->dir_ + "/bus.conf";
  if (!g_file_set_contents(configPath.c_str(), config.c_str(), -1, nullptr)) {
    return fail("bus configuration not written");
  }
  const std::string configArg = "--config-file=" + configPath;
  // --nofork keeps the spawned pid the daemon's own, which the destructor signals and waits for.
  // --print-address=1 writes the address to stdout, the pipe read below.
  const gchar* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address=1",
                         nullptr};
  GPid pid = 0;
  gint out = -1;
  if (!g_spawn_async_with_pipes(
          nullptr, const_cast<gchar**>(argv), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
          [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); },  // never outlive a crashed test
          nullptr, &pid, nullptr, &out, nullptr, &error)) {
    std::string why = error->message;
    g_error_free(error);
    return fail("dbus-daemon: " + why);
  }
  bus->pid_ = pid;
  // The daemon prints its address once it listens; reading blocks until then.
  std::string address;
  // A daemon that exits early closes the pipe, so the loop ends with an empty address.
  char c = 0;
  while (read(out, &c, 1) == 1 && c != '\n') address += c;
  close(out);
  if (address.empty()) return fail("dbus-daemon printed no address");
  bus->address_ = address;
  return bus;
}

PrivateBus::~PrivateBus() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
  }
  if (!dir_.empty()) {
    // g_rmdir removes only an empty directory, so the files go first.
    if (GDir* d = g_dir_open(dir_.c_str(), 0, nullptr)) {
      while (const gchar* name = g_dir_read_name(d)) {
        g_remove((dir_ + "/" + name).c_str());
      }
      g_dir_close(d);
    }
    g_rmdir(dir_.c_str());
  }
}

void PrivateBus::useForThisProcess() const {
  g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
}

}  // namespace quelvo::desktop_session
