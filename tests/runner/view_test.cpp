#include "gtk/view.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/test_mode.h"
#include "gtk/lifecycle_source.h"
#include "gtk/root_host.h"
#include "quelvo_build_paths.h"
#include "widgets/fonts.h"

namespace quelvo {
namespace {

const std::string kProbeLibrary =
    std::string(QUELVO_BINARY_DIR) + "/bin/lib/libquelvo_probe_app.so";

// A view in a window that is never shown, as with a login start.
class View : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) {
      GTEST_SKIP() << "no display (run under xvfb-run)";
    }
    gchar* dir = g_dir_make_tmp("quelvo-view-XXXXXX", nullptr);
    log_ = std::string(dir) + "/probe.log";
    dir_ = dir;
    g_free(dir);
    g_setenv("QUELVO_PROBE_LOG", log_.c_str(), TRUE);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    setRootHostFactory(nullptr);
    g_remove(log_.c_str());
    g_rmdir(dir_.c_str());
  }

  QuelvoView* makeView(const std::string& library, std::vector<std::string> args) {
    ViewProject project;
    project.applicationLibrary = library;
    project.entryArguments = std::move(args);
    QuelvoView* view = quelvo_view_new(project);
    g_signal_connect(view, "first-frame",
                     G_CALLBACK(+[](QuelvoView*, gpointer count) { ++*static_cast<int*>(count); }),
                     &firstFrames_);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
    return view;
  }

  std::string probeLog() {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  GtkWidget* window_ = nullptr;
  std::string dir_, log_;
  int firstFrames_ = 0;
};

TEST_F(View, RunsTheEntryAfterRealiseAndSignalsTheFirstFrameWhileHidden) {
  QuelvoView* view = makeView(kProbeLibrary, {"--quelvo-login", "quelvovpn://x"});
  EXPECT_EQ(PluginRegistry::current(), quelvo_view_get_registry(view));
  EXPECT_NE(quelvo_view_get_registry(view)->find<AppLifecycle>(), nullptr);
  gtk_widget_realize(GTK_WIDGET(view));
  EXPECT_TRUE(probeLog().empty());  // plug-ins registered right after realising come first
  ASSERT_TRUE(runMainLoopUntil([&] { return firstFrames_ > 0; }));
  EXPECT_NE(probeLog().find(R"("args":["--quelvo-login","quelvovpn://x"])"), std::string::npos)
      << probeLog();
  EXPECT_FALSE(gtk_widget_get_mapped(window_));
  EXPECT_TRUE(quelvo_view_has_first_frame(view));
}

class ScriptedHost : public RootHost {
 public:
  explicit ScriptedHost(ScriptedHost** self) : widget_(gtk_label_new("root")) {
    g_object_ref_sink(widget_);
    *self = this;
  }
  ~ScriptedHost() override { g_object_unref(widget_); }
  GtkWidget* widget() override { return widget_; }
  void setFirstLayoutCallback(std::function<void()> cb) override { laidOut = std::move(cb); }
  void applicationStarted() override { started = true; }

  GtkWidget* widget_;
  std::function<void()> laidOut;
  bool started = false;
};

TEST_F(View, HostsTheRenderersRootAndWaitsForItsFirstLayout) {
  ScriptedHost* host = nullptr;
  setRootHostFactory([&] { return std::make_unique<ScriptedHost>(&host); });
  QuelvoView* view = makeView(kProbeLibrary, {});
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(gtk_widget_get_parent(host->widget()), GTK_WIDGET(view));
  gtk_widget_realize(GTK_WIDGET(view));
  ASSERT_TRUE(runMainLoopUntil([&] { return host->started; }));
  EXPECT_EQ(firstFrames_, 0);  // the entry ran, but nothing is laid out yet
  host->laidOut();
  host->laidOut();
  EXPECT_EQ(firstFrames_, 1);
}

TEST_F(View, ALibraryThatDoesNotLoadStillLetsTheWindowComeUp) {
  LogCapture log;
  for (const std::string& library : {dir_ + "/missing.so", std::string("/etc/hostname")}) {
    firstFrames_ = 0;
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_))) gtk_widget_destroy(child);
    QuelvoView* view = makeView(library, {});
    gtk_widget_realize(GTK_WIDGET(view));
    ASSERT_TRUE(runMainLoopUntil([&] { return firstFrames_ > 0; })) << library;
  }
  EXPECT_TRUE(log.contains("did not load"));
}

// Prepared at start, the library and the fonts load on workers while GTK starts up; the view made
// afterwards still runs the entry once, on the main loop, with the shipped fonts in place, and a
// library that failed ahead is reported by the entry. (A suite of its own: its process has
// registered no fonts before.)
class PreparedStart : public View {};

TEST_F(PreparedStart, TheEntryRunsOnceWithTheFontsInPlaceAndAFailureIsReportedThere) {
  LogCapture log;
  for (const std::string& library : {dir_ + "/missing.so", kProbeLibrary}) {
    firstFrames_ = 0;
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_))) gtk_widget_destroy(child);
    ViewProject project;
    project.applicationLibrary = library;
    quelvo_view_prepare(project);
    QuelvoView* view = makeView(library, {"quelvovpn://x"});
    gtk_widget_realize(GTK_WIDGET(view));
    ASSERT_TRUE(runMainLoopUntil([&] { return firstFrames_ > 0; })) << library;
  }
  EXPECT_TRUE(log.contains("did not load"));
  const std::string entries = probeLog();
  size_t runs = 0;
  for (size_t at = entries.find("\"args\""); at != std::string::npos;
       at = entries.find("\"args\"", at + 1))
    ++runs;
  EXPECT_EQ(runs, 1u) << entries;
  // This view's host is the placeholder, which shows no text: join the fonts' worker as the
  // renderer's host does before it lays out text, rather than race it.
  registerFonts();
  EXPECT_EQ(resolvedFamily("Raleway"), "Raleway");
}

TEST(ViewProject, OnlyTestsMaySwapTheApplicationLibrary) {
  g_setenv("QUELVO_APP_LIBRARY", "/tmp/other.so", TRUE);
  {
    TestModeOverride production(false);
    const auto p = ViewProject::withDefaultLocations();
    EXPECT_EQ(p.applicationLibrary, std::string(QUELVO_BINARY_DIR) + "/bin/lib/libquelvo_app.so");
    EXPECT_EQ(p.assetsPath, std::string(QUELVO_BINARY_DIR) + "/bin/data/assets");
  }
  {
    TestModeOverride test(true);
    EXPECT_EQ(ViewProject::withDefaultLocations().applicationLibrary, "/tmp/other.so");
  }
  g_unsetenv("QUELVO_APP_LIBRARY");
}

TEST_F(View, LifecycleFollowsTheWindowAndRunsTheExitHandlerOnce) {
  QuelvoView* view = makeView(kProbeLibrary, {});
  auto lifecycle = quelvo_view_get_registry(view)->find<AppLifecycle>();
  std::vector<AppLifecycleState> states;
  auto sub = lifecycle->addStateListener([&](AppLifecycleState s) { states.push_back(s); });
  EXPECT_EQ(lifecycle->state(), AppLifecycleState::hidden);
  gtk_widget_show(window_);
  EXPECT_NE(lifecycle->state(), AppLifecycleState::hidden);
  const AppLifecycleState shown = lifecycle->state();
  g_object_notify(G_OBJECT(window_), "is-active");  // as a focus change reports it
  EXPECT_EQ(lifecycle->state(), shown);
  gtk_widget_hide(window_);
  EXPECT_EQ(lifecycle->state(), AppLifecycleState::hidden);

  int exits = 0;
  bool flushed = false;
  lifecycle->setExitHandler([&]() -> Task<void> {
    ++exits;
    Completer<void> later;  // work that needs the loop to turn
    scheduler().post([later] { later.complete(); });
    co_await later.future();
    flushed = true;
  });
  auto* source = static_cast<GtkLifecycleSource*>(lifecycle.get());
  source->applicationEnding();
  source->applicationEnding();
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(flushed);
  EXPECT_EQ(states.back(), AppLifecycleState::detached);
  gtk_widget_show(window_);  // nothing changes after the end
  EXPECT_EQ(lifecycle->state(), AppLifecycleState::detached);
}

}  // namespace
}  // namespace quelvo
