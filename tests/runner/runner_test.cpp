#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "desktop_session/child_process.h"
#include "desktop_session/private_bus.h"
#include "quelvo_build_paths.h"

namespace quelvo {
namespace {

using desktop_session::ChildProcess;
using desktop_session::pollUntil;
using Json = nlohmann::json;

constexpr auto kProcessLimit = std::chrono::seconds(20);

// The real program on a private session bus with the probe library as its application.
class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    std::string why;
    bus_ = desktop_session::PrivateBus::start(&why);
    if (!bus_) GTEST_SKIP() << why;
    log_ = bus_->directory() + "/probe.log";
  }

  std::unique_ptr<ChildProcess> launch(std::vector<std::string> args, bool mountRoot = false,
                                       std::map<std::string, std::string> extraEnv = {}) {
    args.insert(args.begin(), std::string(QUELVO_BINARY_DIR) + "/bin/quelvo_desktop");
    std::map<std::string, std::string> env{
        {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
        {"QUELVO_TEST_MODE", "1"},
        {"QUELVO_APP_LIBRARY", std::string(QUELVO_BINARY_DIR) + "/bin/lib/libquelvo_probe_app.so"},
        {"QUELVO_PROBE_LOG", log_},
        {"GDK_BACKEND", "x11"},
        {"NO_AT_BRIDGE", "1"},
    };
    if (mountRoot) env["QUELVO_PROBE_MOUNT"] = "1";
    env.merge(extraEnv);
    return std::make_unique<ChildProcess>(args, env);
  }

  std::vector<Json> events(const std::string& name) {
    std::vector<Json> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      Json j = Json::parse(line, nullptr, false);
      if (!j.is_discarded() && j.value("event", "") == name) out.push_back(j);
    }
    return out;
  }

  // Waits for the n-th "command-line" message and answers it.
  Json commandLine(size_t n) {
    EXPECT_TRUE(pollUntil([&] { return events("command-line").size() >= n; }, kProcessLimit))
        << "command-line message " << n << " did not arrive";
    auto all = events("command-line");
    return all.size() >= n ? all[n - 1] : Json::object();
  }

  // Ends the first instance through a later launch, as a user's quit would.
  void quit(ChildProcess& first) {
    auto quitter = launch({"--probe-quit"});
    EXPECT_EQ(quitter->waitForExit(kProcessLimit), 0);
    EXPECT_EQ(first.waitForExit(kProcessLimit), 0);
  }

  void loginStartStaysHidden(ChildProcess& first);

  std::unique_ptr<desktop_session::PrivateBus> bus_;
  std::string log_;
};

using Args = std::vector<std::string>;

TEST_F(Runner, FirstLaunchShowsTheWindowAndLaterLaunchesForwardTheirArguments) {
  auto first = launch({"a"});
  const Json hello = commandLine(1);
  EXPECT_EQ(hello["args"], Json(Args{"a"}));
  EXPECT_EQ(hello["visible"], true);
  EXPECT_EQ(hello["width"], 400);
  EXPECT_EQ(hello["height"], 720);
  EXPECT_EQ(hello["resizable"], false);
  // Xvfb runs no window manager, so the window keeps a plain title.
  EXPECT_EQ(hello["title"], "QuelvoVPN");
  EXPECT_EQ(hello["header_bar"], false);

  const auto entries = events("entry");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["args"], Json(Args{"a"}));
  EXPECT_EQ(entries[0]["current_registry"], true);
  // The library loaded ahead of the entry is the one the entry runs from, not the default one.
  EXPECT_EQ(entries[0]["libraries"], Json::array()) << "mapped: " << entries[0]["libraries"];
  EXPECT_EQ(entries[0]["plugins"],
            Json(Args{"alert_dialogs", "secure_storage", "time_zone", "gtk_application",
                      "audio_recorder", "screen_geometry", "tray", "url_launcher", "window_manager",
                      "wireguard", "desktop_services", "desktop_notifications", "artifact_saver"}));

  auto second = launch({"b"});
  EXPECT_EQ(second->waitForExit(kProcessLimit), 0);
  const Json later = commandLine(2);
  EXPECT_EQ(later["args"], Json(Args{"b"}));
  EXPECT_EQ(later["visible"], true);
  // The later launch neither ran the entry again nor replaced the first launch's arguments.
  EXPECT_EQ(events("entry").size(), 1u);
  EXPECT_EQ(events("command-line")[0]["args"], Json(Args{"a"}));

  auto bare = launch({});
  EXPECT_EQ(bare->waitForExit(kProcessLimit), 0);
  EXPECT_EQ(commandLine(3)["args"], Json(Args{}));
  quit(*first);
}

TEST_F(Runner, LoginStartStaysHiddenYetSendsItsFirstFrameMessage) {
  auto first = launch({"--quelvo-login"});
  loginStartStaysHidden(*first);
}

// With a root that the renderer lays out, the first frame must still come without a draw.
TEST_F(Runner, LoginStartWithAMountedRootStillReachesItsFirstFrame) {
  auto first = launch({"--quelvo-login"}, /*mountRoot=*/true);
  loginStartStaysHidden(*first);
  ASSERT_EQ(events("mounted").size(), 1u);
  EXPECT_EQ(events("mounted")[0]["hosted"], true);  // the renderer took the root
}

// GTK keeps the visuals its GL probe chose on the root window (GDK_VISUALS) and skips the probe
// while they are there; removed, the next program probes as the first one on a display does.
bool forgetGdkVisuals() {
  const gchar* argv[] = {"xprop", "-root", "-remove", "GDK_VISUALS", nullptr};
  gint status = -1;
  return g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

// GDK's GLX probe at display open loads Mesa's GL stack (about 50 MB) the cairo view never uses.
// A GDK_GL the user set, even empty, is left to GDK; run first, it shows that this machine's GTK
// does load GL when it probes, so the default run's empty list means something.
TEST_F(Runner, OpensTheDisplayWithoutGlUnlessGdkGlIsSet) {
  if (!forgetGdkVisuals()) GTEST_SKIP() << "xprop cannot reach the display";
  auto chosen = launch({}, false, {{"GDK_GL", ""}});
  commandLine(1);
  ASSERT_EQ(events("entry").size(), 1u);
  const Json withGl = events("entry")[0];
  EXPECT_EQ(withGl["gdk_gl"], "");
  quit(*chosen);
  if (withGl["libraries"].empty()) GTEST_SKIP() << "GTK here loads no GL library at all";

  ASSERT_TRUE(forgetGdkVisuals());
  auto first = launch({});
  commandLine(3);  // the second was the quit
  ASSERT_EQ(events("entry").size(), 2u);
  const Json entry = events("entry")[1];
  EXPECT_EQ(entry["libraries"], Json::array()) << "with GDK_GL set: " << withGl["libraries"];
  // Gone again once GDK read it: a browser the program starts gets the environment it was given.
  EXPECT_TRUE(entry["gdk_gl"].is_null()) << entry["gdk_gl"];
  quit(*first);
}

void Runner::loginStartStaysHidden(ChildProcess& first) {
  const Json hello = commandLine(1);
  EXPECT_EQ(hello["args"], Json(Args{"--quelvo-login"}));
  EXPECT_EQ(hello["visible"], false);
  ASSERT_EQ(events("entry").size(), 1u);
  EXPECT_EQ(events("entry")[0]["args"], Json(Args{"--quelvo-login"}));

  // A later launch, even another login start, brings the hidden window up.
  auto second = launch({"--quelvo-login"});
  EXPECT_EQ(second->waitForExit(kProcessLimit), 0);
  const Json later = commandLine(2);
  EXPECT_EQ(later["args"], Json(Args{"--quelvo-login"}));
  EXPECT_EQ(later["visible"], true);
  quit(first);
}

}  // namespace
}  // namespace quelvo
