/*
 * Exercises desktop services that work through the operating system rather than a window: the time
 * zone, the WireGuard module version, network interfaces, child processes and the opening of
 * links. Where a service reads a system file, the test gives it a path in a temporary directory,
 * so the answer does not depend on the machine. Calls that return a task are awaited by running
 * the main loop. The link tests launch only addresses that must be turned down, so no real handler
 * starts.
 */
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "channels/plugin_registry.h"
#include "desktop/network_interfaces_plugin.h"
#include "desktop/plugins.h"
#include "desktop/process_launcher_plugin.h"
#include "desktop/time_zone_plugin.h"
#include "desktop/uri_launch.h"
#include "desktop/wireguard_plugin.h"
#include "foundation/scheduler.h"
#include "platform/link_schemes.h"
#include "platform/url_launcher.h"

namespace quelvo {
namespace {

// A failure held by the task is thrown from get, after the loop has run; the process launcher test
// catches it from here.
template <class T>
T awaitSystemService(Task<T> task) {
  EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); }));
  return task.get();
}

// A temporary directory that deletes the files named through file and then itself. g_rmdir removes
// only an empty directory, so a file created under a name not taken from file would leave the
// directory behind.
class TempDir {
 public:
  TempDir() {
    gchar* made = g_dir_make_tmp("quelvo-plugins-XXXXXX", nullptr);
    path_ = made ? made : "";
    g_free(made);
  }
  ~TempDir() {
    for (const auto& f : files_) g_remove(f.c_str());
    g_rmdir(path_.c_str());
  }
  // Gives a path and notes it for removal, but creates nothing. Removing a file that was never
  // made merely fails, so tests also use this for names that must be missing.
  std::string file(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

TEST(TimeZone, NamesTheZoneFromTzOrTheLocaltimeLink) {
  TempDir dir;
  const std::string link = dir.file("localtime");
  // The target lies under posix, yet the expected name is Asia/Tokyo, so that part of the path
  // must be dropped as well.
  ASSERT_EQ(symlink("/usr/share/zoneinfo/posix/Asia/Tokyo", link.c_str()), 0);
  // TZ wins over the link whenever it holds a zone name, whether bare, after a colon or as a full
  // zoneinfo path. Otherwise the link is read.
  const struct {
    const char* tz;  // null: unset
    const char* expected;
  } cases[] = {
      {"Europe/Berlin", "Europe/Berlin"},
      {":America/New_York", "America/New_York"},
      {"/usr/share/zoneinfo/Europe/Paris", "Europe/Paris"},
      {"/etc/../../bad", "Asia/Tokyo"},  // not a zone name: the link decides
      {nullptr, "Asia/Tokyo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz ? c.tz : "(unset)");
    if (c.tz) {
      g_setenv("TZ", c.tz, TRUE);
    } else {
      g_unsetenv("TZ");
    }
    EXPECT_EQ(desktop::SystemTimeZone(link).identifier(), c.expected);
  }
  g_unsetenv("TZ");
  // With TZ unset and no link to read, UTC is the last resort.
  EXPECT_EQ(desktop::SystemTimeZone(dir.file("missing")).identifier(), "UTC");
}

TEST(WireGuard, AnswersTheModuleVersionOrNothing) {
  TempDir dir;
  const std::string file = dir.file("version");
  // The length of -1 makes GLib take the text up to its terminating null. The newline at its end
  // must not appear in the version.
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "1.0.20220627\n", -1, nullptr));
  EXPECT_EQ(desktop::KernelWireGuard(file).version(), "1.0.20220627");
  EXPECT_EQ(desktop::KernelWireGuard(dir.file("absent")).version(), std::nullopt);
}

TEST(NetworkInterfaces, ListsTheLoopbackWithItsAddress) {
  const auto all = desktop::SystemNetworkInterfaces().list();
  // Found by its flag and not by its name, which differs between systems.
  auto lo = std::find_if(all.begin(), all.end(), [](const auto& i) { return i.loopback; });
  ASSERT_NE(lo, all.end());
  EXPECT_TRUE(lo->up);
  EXPECT_NE(std::find(lo->addresses.begin(), lo->addresses.end(), "127.0.0.1"),
            lo->addresses.end());
}

TEST(ProcessLauncher, RunsWithoutAShellAndReportsHowItEnded) {
  desktop::SubprocessLauncher launcher;
  // cat copies its input to its output and ends when the input does. Getting the whole text back
  // therefore shows that it was written in full and the pipe then closed; with the pipe left open,
  // cat would never finish.
  const auto echoed =
      awaitSystemService(launcher.run({{"cat"}, std::string("line one\n$(not expanded)")}));
  EXPECT_TRUE(echoed.exited);
  EXPECT_EQ(echoed.exitStatus, 0);
  EXPECT_EQ(echoed.output, "line one\n$(not expanded)");

  // A program that ran and failed is still an ordinary result, with its status and error text, and
  // not an exception.
  const auto failed =
      awaitSystemService(launcher.run({{"ls", "/nonexistent-quelvo-path"}, std::nullopt}));
  EXPECT_TRUE(failed.exited);
  EXPECT_NE(failed.exitStatus, 0);
  EXPECT_FALSE(failed.errorOutput.empty());

  // The shell replaces $$ with its own process id and so kills itself. Death by a signal is not an
  // exit, hence exited is false.
  const auto killed = awaitSystemService(launcher.run({{"sh", "-c", "kill -9 $$"}, std::nullopt}));
  EXPECT_FALSE(killed.exited);

  // An empty argument list and a missing program both fail before anything runs, so they arrive as
  // an exception and not as a result.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{}, std::vector<std::string>{"/nonexistent/quelvo-program"}}) {
    try {
      awaitSystemService(launcher.run({argv, std::nullopt}));
      ADD_FAILURE() << "started a program that does not exist";
    } catch (const PlatformException& e) {
      EXPECT_EQ(e.code(), kSpawnFailed);
    }
  }
}

TEST(UriLaunch, AnswersFalseForTextAndSchemesNobodyHandles) {
  EXPECT_FALSE(awaitSystemService(desktop::launchDefaultForUri("not a uri")));
  EXPECT_FALSE(
      awaitSystemService(desktop::launchDefaultForUri("quelvo-test-unhandled-scheme://x")));
}

TEST(UrlLauncher, OpensOnlyTheListedSchemes) {
  // Case does not matter in a scheme, so HTTP passes. There must be a colon with a listed name in
  // front of it: https alone, a leading colon and the empty string are all refused.
  const struct {
    const char* uri;
    bool openable;
  } cases[] = {
      {"https://quelvovpn.test/pay", true},
      {"HTTP://quelvovpn.test", true},
      {"mailto:help@quelvovpn.test", true},
      {"happ://add/https://sub.test/u", true},
      {"vless://id@host:443#name", true},
      {"smb://server/share", false},
      {"ssh://root@host", false},
      {"foo:bar", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"https", false},
      {":https://x", false},
      {"", false},
  };
  InProcessMessenger messenger;
  PluginRegistry registry{messenger};
  desktop::registerUrlLauncher(registry.registrarFor("url_launcher"));
  auto launcher = registry.find<UrlLauncher>();
  ASSERT_TRUE(launcher);
  for (const auto& c : cases) {
    EXPECT_EQ(isOpenableLink(c.uri), c.openable) << c.uri;
    // Refused before the desktop sees it; an allowed one would open a real handler here.
    if (c.openable) continue;
    // Each way into the launcher is tried, so that none of them can get past the list of schemes.
    EXPECT_FALSE(awaitSystemService(launcher->launch(c.uri))) << c.uri;
    EXPECT_FALSE(awaitSystemService(launcher->launchIn(c.uri, UrlLaunchMode::externalApplication)))
        << c.uri;
    EXPECT_FALSE(awaitSystemService(launcher->canLaunch(c.uri))) << c.uri;
  }
}

}  // namespace
}  // namespace quelvo
