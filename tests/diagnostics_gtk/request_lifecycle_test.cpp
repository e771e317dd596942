/*
 * Hides, shows and ends a GTK window and checks what the client diagnostics make of it. A
 * lifecycle source follows an event box inside the window and feeds the application lifecycle,
 * where the diagnostics listen, keep a record and call an observer. The source is followed before
 * the window is shown, but tracking starts after that, so the first appearance is not counted. The
 * diagnostics' state is shared by the process, hence the reset at both ends.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk/lifecycle_bridge.h"
#include "gtk/lifecycle_source.h"
#include "services/my_api/client_diagnostics.h"
#include "widgets/lifecycle.h"

namespace quelvo {
namespace {

// Hiding walks resumed, inactive, hidden, paused and showing walks back through hidden: each
// hidden or paused step counts and hands over.
TEST(RequestLifecycle, EveryHiddenPausedOrDetachedStepCountsAndHandsOver) {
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
  EXPECT_EQ(ClientDiagnostics::lifecycle().pauses, 2);
  EXPECT_EQ(handOvers, 2);
  gtk_widget_show(window);
  EXPECT_NE(ClientDiagnostics::lifecycle().state, "paused");
  // The way back passes through hidden once, so 2 + 1 = 3.
  EXPECT_EQ(ClientDiagnostics::lifecycle().pauses, 3);
  EXPECT_EQ(ClientDiagnostics::lifecycle().detaches, 0);
  EXPECT_EQ(handOvers, 3);

  // A second installation neither resets the record nor listens twice.
  ClientDiagnostics::installLifecycleTracking();
  gtk_widget_hide(window);
  // The second hide adds two steps, 3 + 2 = 5; a doubled listener would have made it 7.
  EXPECT_EQ(ClientDiagnostics::lifecycle().pauses, 5);
  EXPECT_EQ(handOvers, 5);

  source->applicationEnding();
  EXPECT_EQ(ClientDiagnostics::lifecycle().state, "detached");
  EXPECT_EQ(ClientDiagnostics::lifecycle().detaches, 1);
  EXPECT_EQ(handOvers, 6);
  ClientDiagnostics::resetForTest();
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace quelvo
