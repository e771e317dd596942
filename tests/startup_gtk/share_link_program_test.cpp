// The desktop program started with a share link, as a new user's browser hands it over: the
// accept page opens once for the link's token; a later start with another token opens it once
// more. Counted in the program's log, whose line per opening is numbered.
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "desktop_session/child_process.h"
#include "desktop_session/private_bus.h"
#include "quelvo_build_paths.h"

namespace quelvo {
namespace {

using desktop_session::ChildProcess;
using desktop_session::pollUntil;

// A log that does not exist yet reads as an empty string, so polling may begin before the program
// has created it.
std::string shareProgramLog(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t shareOpenings(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("opens Accept Share Page"); at != std::string::npos;
       at = text.find("opens Accept Share Page", at + 1))
    ++count;
  return count;
}

TEST(RealProgramLinks, AShareLinkOpensTheAcceptPageOncePerStart) {
  if (!g_getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
  std::string why;
  auto bus = desktop_session::PrivateBus::start(&why);
  if (!bus) GTEST_SKIP() << why;
  const std::string dir = bus->directory();
  const std::string program = std::string(QUELVO_BINARY_DIR) + "/bin/quelvo_desktop";
  // Both starts share these directories, so the second one meets the profile the first left
  // behind. The API and site bases point at the local machine, which keeps the start off the real
  // servers.
  const std::map<std::string, std::string> env{
      {"DBUS_SESSION_BUS_ADDRESS", bus->address()},
      {"QUELVO_TEST_MODE", "1"},
      {"GDK_BACKEND", "x11"},
      {"NO_AT_BRIDGE", "1"},
      {"HOME", dir},
      {"XDG_DATA_HOME", dir + "/data"},
      {"XDG_CONFIG_HOME", dir + "/config"},
      {"XDG_CACHE_HOME", dir + "/cache"},
      {"QUELVOVPN_SOCKET", dir + "/no-daemon.sock"},
      {"QUELVO_API_BASES", "http://127.0.0.1:9/api"},
      {"QUELVO_SITE_BASES", "http://127.0.0.1:9"},
  };
  for (const char* token : {"QuelvoShareLinkProgramTest_first-token-0000000",
                            "QuelvoShareLinkProgramTest_other-token-0000000"}) {
    // The prefix up to the underscore is 27 characters long, so the five after it are "first" or
    // "other". Each start gets its own log, and the openings of one are not counted for the other.
    const std::string log = dir + "/desktop-" + std::string(token).substr(27, 5) + ".log";
    const std::string link = std::string("quelvovpn://s/") + token;
    {
      // The shell receives the program, link and log as $0, $1 and $2, so none of them needs
      // escaping. With exec the program takes the shell's place, and `running()` speaks of the
      // program itself.
      ChildProcess app({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>\"$2\"", program, link, log}, env);
      ASSERT_TRUE(pollUntil(
          [&] {
            // Both marks must be in the same reading of the log; the order in which they appear
            // does not matter.
            const std::string text = shareProgramLog(log);
            return text.find("start steps done") != std::string::npos && shareOpenings(text) > 0;
          },
          std::chrono::seconds(30)))
          << shareProgramLog(log);
      EXPECT_TRUE(app.running());
    }
    // Read afresh once `app` has gone out of scope, so an opening logged after the poll succeeded
    // is counted too. The poll accepts one or more; a duplicate fails only here.
    const std::string text = shareProgramLog(log);
    EXPECT_EQ(shareOpenings(text), 1u) << text;
    EXPECT_EQ(text.find(token), std::string::npos) << "a token never reaches the log";
  }
}

}  // namespace
}  // namespace quelvo
