#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk/lifecycle_bridge.h"
#include "gtk/lifecycle_source.h"
#include "services/my_api/client_diagnostics.h"
#include "widgets/lifecycle.h"

namespace quelvo {
namespace {

TEST(RequestLifecycle, HidingAndShowingTheWindowIsOnePauseAndOneHandOver) {
  if (!g_getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) {
    GTEST_SKIP() << "no display (run under xvfb-run)";
  }
  ClientDiagnostics::resetForTest();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  auto source = GtkLifecycleSource::create(view);
  Subscription follow = followDesktopLifecycle(*source);
  gtk_widget_show(window);
  ASSERT_NE(appLifecycle().state(), LifecycleState::paused);

  ClientDiagnostics::installLifecycleTracking();
  int handOvers = 0;
  ClientDiagnostics::observers().observeLeavingScreen = [&] { ++handOvers; };
  EXPECT_EQ(ClientDiagnostics::lifecycle().state, lifecycleName(appLifecycle().state()));
  EXPECT_EQ(ClientDiagnostics::lifecycle().pauses, 0);

  gtk_widget_hide(window);
  EXPECT_EQ(ClientDiagnostics::lifecycle().state, "paused");
  gtk_widget_show(window);
  EXPECT_NE(ClientDiagnostics::lifecycle().state, "paused");
  EXPECT_EQ(ClientDiagnostics::lifecycle().pauses, 1);
  EXPECT_EQ(ClientDiagnostics::lifecycle().detaches, 0);
  EXPECT_EQ(handOvers, 1);

  // A second installation neither resets the record nor listens twice.
  ClientDiagnostics::installLifecycleTracking();
  gtk_widget_hide(window);
  EXPECT_EQ(ClientDiagnostics::lifecycle().pauses, 2);
  EXPECT_EQ(handOvers, 2);

  source->applicationEnding();
  EXPECT_EQ(ClientDiagnostics::lifecycle().state, "detached");
  EXPECT_EQ(ClientDiagnostics::lifecycle().detaches, 1);
  EXPECT_EQ(handOvers, 3);
  ClientDiagnostics::resetForTest();
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace quelvo
