// The desktop program with this application library, on the Xvfb display and a private session
// bus: the splash comes up, the start steps end, the home (signed out: its start sheet with the
// sign-in actions) shows, and a screenshot of the screen is saved beside the build.
#include <cairo.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "desktop_session/child_process.h"
#include "desktop_session/private_bus.h"
#include "quelvo_build_paths.h"

namespace quelvo {
namespace {

using desktop_session::ChildProcess;
using desktop_session::pollUntil;

constexpr auto kProcessLimit = std::chrono::seconds(30);

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Shares {
  double white = -1;      // titles, texts and the logo's bar
  double lightBlue = -1;  // the logo's inner ring: large on the splash, small on the home
  double brandBlue = -1;  // the filled sign-up button
  double sheet = -1;      // the home's start sheet
};

// Colour shares inside the 400 x 720 window, centred on the screen.
Shares sharesOfWindow(const std::string& png) {
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(shot);
    return {};
  }
  const int w = cairo_image_surface_get_width(shot), h = cairo_image_surface_get_height(shot);
  const int stride = cairo_image_surface_get_stride(shot);
  const unsigned char* data = cairo_image_surface_get_data(shot);
  const int x0 = std::max(0, (w - 400) / 2), y0 = std::max(0, (h - 720) / 2);
  long white = 0, blue = 0, brand = 0, sheet = 0, all = 0;
  for (int y = y0; y < std::min(h, y0 + 720); ++y)
    for (int x = x0; x < std::min(w, x0 + 400); ++x) {
      const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
      const int r = (px >> 16) & 0xff, g = (px >> 8) & 0xff, b = px & 0xff;
      ++all;
      if (r > 230 && g > 230 && b > 230) ++white;
      if (r > 125 && r < 155 && g > 160 && g < 190 && b > 240) ++blue;
      if (r > 55 && r < 100 && g > 90 && g < 135 && b > 220) ++brand;
      if (r >= 10 && r <= 18 && g >= 22 && g <= 30 && b >= 44 && b <= 52) ++sheet;
    }
  cairo_surface_destroy(shot);
  if (!all) return {0, 0, 0, 0};
  return {static_cast<double>(white) / all, static_cast<double>(blue) / all,
          static_cast<double>(brand) / all, static_cast<double>(sheet) / all};
}

TEST(RealProgram, ShowsTheSplashThenTheHomeAndSavesAScreenshot) {
  const char* display = g_getenv("DISPLAY");
  if (!display) GTEST_SKIP() << "no display (run under xvfb-run)";
  std::string why;
  auto bus = desktop_session::PrivateBus::start(&why);
  if (!bus) GTEST_SKIP() << why;
  const std::string dir = bus->directory();
  const std::string log = dir + "/desktop.log";
  const std::string program = std::string(QUELVO_BINARY_DIR) + "/bin/quelvo_desktop";
  std::map<std::string, std::string> env{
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
  ChildProcess app({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program, log}, env);

  ASSERT_TRUE(pollUntil([&] { return readAll(log).find("start steps done") != std::string::npos; },
                        kProcessLimit))
      << readAll(log);
  const std::string text = readAll(log);
  const auto splash = text.find("[STARTUP] gate shows the splash");
  ASSERT_NE(splash, std::string::npos) << text;
  EXPECT_LT(splash, text.find("start steps done"));

  // The window shows the splash's large logo until the home is drawn; signed out (a fresh test
  // profile) its start sheet carries the sign-in actions. A splash still on screen is kept as its
  // own picture.
  const std::string shot = std::string(QUELVO_BINARY_DIR) + "/startup_real_program.png";
  const std::string splashShot =
      std::string(QUELVO_BINARY_DIR) + "/startup_real_program_splash.png";
  g_remove(shot.c_str());
  Shares last;
  const bool home = pollUntil(
      [&] {
        const std::string cmd = "import -display '" + std::string(display) + "' -window root '" +
                                shot + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return false;
        last = sharesOfWindow(shot);
        if (last.lightBlue > 0.02) std::rename(shot.c_str(), splashShot.c_str());
        return last.lightBlue < 0.02 && last.sheet > 0.03 && last.white > 0.001;
      },
      std::chrono::seconds(10));
  EXPECT_TRUE(home) << "white " << last.white << ", light blue " << last.lightBlue << ", sheet "
                    << last.sheet;
  EXPECT_TRUE(g_file_test(shot.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(app.running());
}

}  // namespace
}  // namespace quelvo
