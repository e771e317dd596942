// The shared buttons as a screen reader sees them: the AT-SPI tree of this process, read by
// pyatspi over the test's private session bus (the test command runs under Xvfb and
// dbus-run-session) while the window runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "gtk/render_host.h"
#include "quelvo_build_paths.h"
#include "widgets/buttons/card_close_button.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/product_button.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/fonts.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// One object of the tree, as the reader prints it: four fields in this order, separated by tabs.
struct Line {
  std::string role, name, actions, enabled;
};

// Debian's python3-pyatspi belongs to the system's interpreter (another python3 may come first on
// the path).
const char* python() {
  return g_file_test("/usr/bin/python3", G_FILE_TEST_IS_EXECUTABLE) ? "/usr/bin/python3"
                                                                    : "python3";
}

// Runs the reader on this process; answers its lines, or nothing when it could not run.
std::optional<std::vector<Line>> readTree(const std::string& press = {}) {
  std::string script = std::string(QUELVO_SOURCE_DIR) + "/tests/visuals_gtk/atspi_tree.py";
  std::string pid = std::to_string(getpid());
  // The array only points into the strings above, which must stay unchanged until the process has
  // been started.
  std::vector<const char*> argv{python(), script.c_str(), pid.c_str()};
  if (!press.empty()) argv.push_back("--press"), argv.push_back(press.c_str());
  // The argument list has no length of its own; GLib reads it up to this null.
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Only the output is piped, so error messages of the reader still appear among the test's own.
  GSubprocess* p = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
  if (!p) {
    g_clear_error(&error);
    return std::nullopt;
  }
  struct Result {
    bool done = false;
    std::string out;
  } result;
  g_subprocess_communicate_utf8_async(
      p, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        char* out = nullptr;
        // When this fails, the output stays empty, but done is set all the same so that the wait
        // below can end.
        if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(src), res, &out, nullptr, nullptr) &&
            out)
          r->out = out;
        g_free(out);
        r->done = true;
      },
      &result);
  // The reader asks this process over D-Bus: the main loop must run meanwhile.
  runMainLoopUntil([&] { return result.done; }, std::chrono::seconds(60));
  // The order matters: the exit state can be asked only once the process has ended, and the status
  // only when it exited by itself and not by a signal.
  bool ok = result.done && g_subprocess_get_if_exited(p) && g_subprocess_get_exit_status(p) == 0;
  g_object_unref(p);
  if (!ok) return std::nullopt;
  std::vector<Line> lines;
  std::istringstream in(result.out);
  // A missing field stays empty, as for the actions of a disabled button. A tab inside a name
  // would shift the fields after it.
  for (std::string l; std::getline(in, l);) {
    Line line;
    std::istringstream fields(l);
    std::getline(fields, line.role, '\t');
    std::getline(fields, line.name, '\t');
    std::getline(fields, line.actions, '\t');
    std::getline(fields, line.enabled, '\t');
    lines.push_back(line);
  }
  return lines;
}

// Answers the first exact match or null. The pointer leads into the given vector, so that must
// outlive its use.
const Line* named(const std::vector<Line>& lines, const std::string& name) {
  for (const auto& l : lines)
    if (l.name == name) return &l;
  return nullptr;
}

// Shows a real window, reads its tree from a second process and compares each button, then presses
// one from outside. It needs a display and pyatspi, and is skipped without either.
TEST(VisualsAccessibility, TheSharedButtonsAreListedWithLabelRoleAndPressActionOverAtSpi) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  // Asks the same interpreter that readTree starts, so a skip here says something about the one
  // that matters.
  if (system((std::string(python()) + " -c 'import pyatspi' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "python3-pyatspi is missing";
  ASSERT_TRUE(registerFonts());
  RenderHost host;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 400, 720);
  gtk_widget_set_size_request(host.widget(), 400, 720);
  gtk_container_add(GTK_CONTAINER(win), host.widget());
  // Set by the host at its first layout; the wait below needs it together with a mapped window, so
  // the tree is not read before the page is there.
  bool first = false;
  host.setFirstLayoutCallback([&] { first = true; });
  int continued = 0, closed = 0;
  // "Delete" has no action and stands for the disabled case; "Continue" and the close button count
  // their presses for the end of the test.
  ASSERT_TRUE(runApp(PrimaryBackground(Column(
      {
          SizedBox(0, 40),
          Center(PrimaryTextButton(
              {.text = "Continue", .onPressed = [&] { ++continued; }, .width = 320})),
          ProductButton({.title = "1 year", .price = "$39.99", .onPressed = [] {}}),
          Center(TextByIconButton({.text = "Restart server", .onPressed = [] {}, .height = 44})),
          Center(TextByIconButton({.text = "Delete", .height = 44})),
          Row({SecondaryTextButton({.text = "Later", .onPressed = [] {}}),
               TriplyTextButton({.text = "Sign up", .onPressed = [] {}}),
               UnderTextButton({.text = "Terms of use", .onPressed = [] {}})},
              {.mainAxisAlignment = MainAxisAlignment::center}),
          Row({PrimaryIconButton({.icon = Icons::arrowBack, .onPressed = [] {}, .tooltip = "Back"}),
               CardCloseButton({.onPressed = [&] { ++closed; }})},
              {.mainAxisAlignment = MainAxisAlignment::center}),
      },
      {.spacing = 12}))));
  gtk_widget_show_all(win);
  ASSERT_TRUE(runMainLoopUntil([&] { return first && gtk_widget_get_mapped(win); }));

  auto lines = readTree();
  ASSERT_TRUE(lines) << "the AT-SPI reader did not run";
  std::string dump;
  for (const auto& l : *lines)
    dump += l.role + " | " + l.name + " | " + l.actions + " | " + l.enabled + "\n";
  // Adds the whole tree to the message of each check that fails from here on.
  SCOPED_TRACE(dump);
  // The drawing area holds the page's objects.
  bool area = false;
  for (const auto& l : *lines) area = area || l.role == "drawing area";
  EXPECT_TRUE(area);
  // The names are not always the drawn text: title and price are joined by a space, "Continue" is
  // not upper-cased although the button draws it so, and the icon buttons go by "Back" and
  // "Close".
  struct Case {
    const char* name;
    bool enabled;
  } cases[] = {{"Continue", true},     {"1 year $39.99", true}, {"Restart server", true},
               {"Delete", false},      {"Later", true},         {"Sign up", true},
               {"Terms of use", true}, {"Back", true},          {"Close", true}};
  for (const auto& c : cases) {
    const Line* l = named(*lines, c.name);
    ASSERT_NE(l, nullptr) << c.name;
    EXPECT_EQ(l->role, "push button") << c.name;
    // A disabled button is still listed with its role, but offers no press.
    EXPECT_EQ(l->actions, c.enabled ? "press" : "") << c.name;
    EXPECT_EQ(l->enabled, c.enabled ? "enabled" : "disabled") << c.name;
  }

  // Pressing through AT-SPI runs the button's action.
  auto pressed = readTree("Continue");
  // This only says that the reader ran to its end; whether the press arrived is checked next.
  ASSERT_TRUE(pressed);
  // The action runs on this process's main loop, perhaps after the reader has ended, so it gets up
  // to five seconds.
  EXPECT_TRUE(runMainLoopUntil([&] { return continued == 1; }, std::chrono::seconds(5)));
  // The press must not have reached another button.
  EXPECT_EQ(closed, 0);
  gtk_widget_destroy(win);
}

}  // namespace
}  // namespace quelvo
