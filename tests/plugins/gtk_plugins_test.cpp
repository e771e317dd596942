/*
 * Runs the desktop plugins against real GTK objects: the window manager, screen geometry, the
 * clipboard, alert dialogs and the tray menu. The fixture makes a toplevel window holding one view
 * and hands that view to the plugin registry; a test either wraps the window directly or registers
 * a plugin and looks its interface up again. Much of GTK's work happens on the main loop, so tests
 * pump pending events or run the loop until a task is done. A test whose window gets destroyed
 * must clear window_, since TearDown destroys whatever is still set there.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "desktop/plugins.h"
#include "desktop/tray_plugin.h"
#include "desktop/window_manager_plugin.h"
#include "desktop_session/private_bus.h"
#include "foundation/scheduler.h"
#include "platform/alert_dialogs.h"
#include "platform/screen_geometry.h"
#include "support/own_process.h"

namespace quelvo {
namespace {

// Handles what is already queued and returns. FALSE means it does not block, so it suits effects
// that are pending at the time of the call, not answers that arrive later.
void pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Real GTK objects on the test's display.
class GtkPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    // gtk_init_check reports a display it cannot open by returning false, where gtk_init would end
    // the whole test program.
    if (!g_getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) {
      GTEST_SKIP() << "no display (run under xvfb-run)";
    }
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    view_ = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_), view_);
    // The registry gets only the view, yet the alert test expects its dialogs to be transient for
    // window_, the toplevel this view sits in.
    registry_.setNativeView(view_);
  }
  void TearDown() override {
    // Null when SetUp skipped before making a window, or when the test has already seen it
    // destroyed.
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  }

  GtkWindow* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  InProcessMessenger messenger_;
  // Built from messenger_, so it must stay declared after it: members are constructed in this
  // order and destroyed in reverse.
  PluginRegistry registry_{messenger_};
};

TEST_F(GtkPlugins, WindowManagerHoldsACloseRequestWhilePreventCloseIsOn) {
  desktop::GtkWindowManager wm(window_);
  std::vector<WindowEvent> events;
  auto sub = wm.addListener([&](WindowEvent e) { events.push_back(e); });
  wm.setSize({400, 720});
  wm.show();
  pump();
  EXPECT_TRUE(wm.isVisible());
  EXPECT_EQ(wm.size(), (WindowSize{400, 720}));

  wm.setPreventClose(true);
  gtk_window_close(window_);  // as the title bar's close button does
  pump();
  EXPECT_TRUE(wm.isVisible());
  EXPECT_NE(std::find(events.begin(), events.end(), WindowEvent::close), events.end());

  wm.hide();
  EXPECT_FALSE(wm.isVisible());
  EXPECT_EQ(events.back(), WindowEvent::hide);

  bool destroyed = false;
  // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
  // can cast. The flag travels as user data, so it must still exist when the window is destroyed.
  g_signal_connect(window_, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);
  wm.destroy();  // ends the window even while close is prevented
  window_ = nullptr;
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(wm.isVisible());  // and later calls are harmless
  wm.show();
}

TEST_F(GtkPlugins, WindowManagerLetsTheWindowCloseByDefault) {
  desktop::GtkWindowManager wm(window_);
  std::vector<WindowEvent> events;
  auto sub = wm.addListener([&](WindowEvent e) { events.push_back(e); });
  wm.show();
  pump();
  gtk_window_close(window_);
  // gtk_window_close only schedules the delete event, so the window is still there until the loop
  // has run.
  pump();
  window_ = nullptr;  // GTK destroyed it
  EXPECT_FALSE(wm.isVisible());
  // A window that simply closes reports no close event. The event stands for a request that was
  // held back, as in the test above, not for a window that has gone.
  EXPECT_EQ(std::find(events.begin(), events.end(), WindowEvent::close), events.end());
}

TEST_F(GtkPlugins, ScreenGeometryNamesThePrimaryMonitor) {
  desktop::registerScreenGeometry(registry_.registrarFor("screen_geometry"));
  auto screens = registry_.find<ScreenGeometry>();
  ASSERT_TRUE(screens);
  const auto primary = screens->primaryScreen();
  ASSERT_TRUE(primary);
  EXPECT_GT(primary->geometry.width, 0);
  EXPECT_GT(primary->geometry.height, 0);
  EXPECT_GE(primary->scaleFactor, 1);
  EXPECT_EQ(screens->screens().size(), 1u);  // Xvfb has one screen
}

TEST_F(GtkPlugins, ClipboardTextRoundTrips) {
  desktop::registerDesktopServices(registry_.registrarFor("desktop_services"));
  auto clipboard = registry_.find<Clipboard>();
  ASSERT_TRUE(clipboard);
  // The accented letters check that UTF-8 text comes back unchanged.
  clipboard->writeText("vless://example#Ünïcode");
  auto text = clipboard->readText();
  ASSERT_TRUE(runMainLoopUntil([&] { return text.done(); }));
  EXPECT_EQ(text.get(), "vless://example#Ünïcode");
}

TEST_F(GtkPlugins, ThePrimarySelectionIsItsOwnBoard) {
  desktop::registerDesktopServices(registry_.registrarFor("desktop_services"));
  auto clipboard = registry_.find<Clipboard>();
  ASSERT_TRUE(clipboard);
  clipboard->writeText("copied");
  clipboard->writePrimary("selected");
  // Both reads start before either is awaited, so each must keep to its own board while the two
  // overlap.
  auto primary = clipboard->readPrimary();
  auto text = clipboard->readText();
  ASSERT_TRUE(runMainLoopUntil([&] { return primary.done() && text.done(); }));
  EXPECT_EQ(primary.get(), "selected");
  EXPECT_EQ(text.get(), "copied");
}

TEST_F(GtkPlugins, AlertDialogAnswersTheChosenButtonOrDismissal) {
  desktop::registerAlertDialogs(registry_.registrarFor("alert_dialogs"));
  auto alerts = registry_.find<AlertDialogs>();
  ASSERT_TRUE(alerts);
  // Plays the user: finds the message dialogs among the process's toplevels, checks that each
  // belongs to window_ and sends it the response. With no dialog open it does nothing, and the
  // wait that follows then fails.
  auto respond = [&](gint response) {
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
      if (GTK_IS_MESSAGE_DIALOG(l->data)) {
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(l->data)), window_);
        gtk_dialog_response(GTK_DIALOG(l->data), response);
      }
    }
    // Only the list is the caller's to free; it holds no references to the windows in it.
    g_list_free(tops);
  };

  auto chosen = alerts->show(
      {"Update", "Install now?", AlertStyle::question, {{"Later"}, {"Install", true}}});
  // Responses are button positions counted from 0, so 1 is Install, and the task answers with the
  // same index.
  respond(1);
  ASSERT_TRUE(runMainLoopUntil([&] { return chosen.done(); }));
  EXPECT_EQ(chosen.get(), size_t{1});

  // A dialog without buttons of its own can still be closed through the window frame, which sends
  // GTK_RESPONSE_DELETE_EVENT. That counts as a dismissal and gives no index.
  auto dismissed = alerts->show({"Error", "", AlertStyle::error, {}});
  respond(GTK_RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(runMainLoopUntil([&] { return dismissed.done(); }));
  EXPECT_EQ(dismissed.get(), std::nullopt);

  // A long warning wraps within a window 400 wide instead of widening the dialog past it.
  gtk_window_resize(window_, 400, 700);
  // Twelve copies of a 55-character sentence make 660 characters, far wider than 400 if set on one
  // line.
  std::string message;
  for (int i = 0; i < 12; ++i) message += "This deletes the account and every VPN in it for good. ";
  auto wide = alerts->show(
      {"Delete your account?", message, AlertStyle::warning, {{"Delete"}, {"Cancel", true}}});
  GList* tops = gtk_window_list_toplevels();
  int dialogs = 0;
  for (GList* l = tops; l; l = l->next) {
    if (!GTK_IS_MESSAGE_DIALOG(l->data)) continue;
    ++dialogs;
    int least = 0, natural = 0;
    // The natural width is what the dialog asks for when there is room, so this is the one that
    // must stay within 400; the least width would pass even for a dialog that opens too wide.
    gtk_widget_get_preferred_width(GTK_WIDGET(l->data), &least, &natural);
    EXPECT_LE(natural, 400);
  }
  g_list_free(tops);
  // Keeps the loop above from passing with nothing to measure, and shows that the two dialogs
  // answered earlier are gone.
  EXPECT_EQ(dialogs, 1);
  respond(1);
  ASSERT_TRUE(runMainLoopUntil([&] { return wide.done(); }));

  // Nobody answers this one. Its task must still finish when the parent goes, or a caller would
  // wait for ever.
  auto withParent = alerts->show({"Bye", "", AlertStyle::info, {}});
  gtk_widget_destroy(GTK_WIDGET(window_));  // the dialog goes with its window
  window_ = nullptr;
  ASSERT_TRUE(runMainLoopUntil([&] { return withParent.done(); }));
  EXPECT_EQ(withParent.get(), std::nullopt);
}

}  // namespace
}  // namespace quelvo

namespace quelvo {
namespace {

TEST_F(GtkPlugins, TrayMenuShowsTheItemsAndReportsClickedKeys) {
  // The indicator connects this process to the test's own bus, which goes with the test.
  testing::inOwnProcess([&] {
    std::string why;
    auto bus = desktop_session::PrivateBus::start(&why);
    if (!bus) GTEST_SKIP() << why;
    // Comes before the tray is made, so that the indicator's connection goes to this bus and not
    // to the user's session.
    bus->useForThisProcess();
    auto tray = desktop::makeIndicatorTray();
    std::vector<std::string> clicks;
    auto sub = tray->addMenuClickListener([&](const std::string& key) { clicks.push_back(key); });
    // The first item has an empty key and is disabled: it serves as a title and reports no click.
    tray->setContextMenu({{"", "QuelvoVPN", false},
                          TrayMenuItem::separatorItem(),
                          {"vpn_connect", "Connect"},
                          {"quit", "Quit"}})
        .get();
    // No such file exists, and the indicator must appear all the same.
    tray->setIcon("/nonexistent/connected.png").get();
    EXPECT_TRUE(tray->hasIndicator());

    GList* items = gtk_container_get_children(GTK_CONTAINER(tray->menuWidget()));
    ASSERT_EQ(g_list_length(items), 4u);
    // Positions count the separator too, so Connect is 2 and Quit is 3.
    auto item = [&](guint i) { return GTK_WIDGET(g_list_nth_data(items, i)); };
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(item(0))), "QuelvoVPN");
    EXPECT_FALSE(gtk_widget_get_sensitive(item(0)));
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(item(1)));
    EXPECT_TRUE(gtk_widget_get_sensitive(item(3)));
    // Clicked in the reverse of menu order, so the recorded keys prove which item was clicked
    // rather than repeat the order of the menu.
    gtk_menu_item_activate(GTK_MENU_ITEM(item(3)));
    gtk_menu_item_activate(GTK_MENU_ITEM(item(2)));
    // Frees the list only, as the widgets stay with the menu. item reads through this list, so it
    // must not be called again until items is filled anew.
    g_list_free(items);
    EXPECT_EQ(clicks, (std::vector<std::string>{"quit", "vpn_connect"}));

    // A new menu replaces the old one; the icon goes and comes back.
    tray->setContextMenu({{"open", "Open"}}).get();
    // The widget is asked for again instead of being kept, so the check holds whether the tray
    // refills its menu or makes another.
    items = gtk_container_get_children(GTK_CONTAINER(tray->menuWidget()));
    EXPECT_EQ(g_list_length(items), 1u);
    g_list_free(items);
    tray->destroy().get();
    EXPECT_FALSE(tray->hasIndicator());
    tray->setIcon("/nonexistent/disconnected.png").get();
    EXPECT_TRUE(tray->hasIndicator());
  });
}

}  // namespace
}  // namespace quelvo
