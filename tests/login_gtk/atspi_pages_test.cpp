// The server settings page and the location split page as a screen reader walks them over AT-SPI
// (this process's tree, read by pyatspi over the test's session bus): switches named by their
// rows with their states, and each rule a group holding its own buttons; and the readability
// check that every screenshot runs, failing on a page with an unnamed switch.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "localization/translations.h"
#include "pages/settings/server_settings_page.h"
#include "pages/settings/server_settings_seams.h"
#include "pages/split/location_split_install.h"
#include "pages/split/location_split_page.h"
#include "quelvo_build_paths.h"
#include "services/my_api/my_api.h"
#include "support/program_session.h"
#include "support/screen_shots.h"
#include "widgets/controls.h"

namespace quelvo::testing {
namespace {

// {"client_id":"acc-1"}, unsigned.
constexpr const char* kToken = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";

// One node of the tree, as the reader prints it. checked is "checked", "unchecked", or "-" when
// the node states neither; group is the name of the group the node sits in, and labelledBy the
// name of the node that labels it.
struct Line {
  std::string role, name, description, checked, group, labelledBy;
};

// Walks this process's tree; nothing when the reader could not run.
std::optional<std::vector<Line>> walk() {
  // The reader is a child process that is told this process's pid and prints one line for each
  // node. An empty list means that it ran and printed nothing, which callers can tell apart from
  // nullopt.
  const std::string script = std::string(QUELVO_SOURCE_DIR) + "/tests/login_gtk/atspi_walk.py";
  const std::string pid = std::to_string(getpid());
  const std::string python = atspiPython();
  const char* argv[] = {python.c_str(), script.c_str(), pid.c_str(), nullptr};
  GSubprocess* p = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  if (!p) return std::nullopt;
  struct Result {
    bool done = false;
    std::string out;
  } result;
  g_subprocess_communicate_utf8_async(
      p, nullptr, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        auto* r = static_cast<Result*>(data);
        char* out = nullptr;
        // The text belongs to this callback once finish succeeds, so it is copied and then freed;
        // g_free accepts null. done is set on failure too, or the wait below would run to its full
        // 60 seconds.
        if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(src), res, &out, nullptr, nullptr) &&
            out)
          r->out = out;
        g_free(out);
        r->done = true;
      },
      &result);
  // The reader asks this process over D-Bus: the main loop runs meanwhile.
  runMainLoopUntil([&] { return result.done; }, std::chrono::seconds(60));
  // The order of the tests matters: GLib allows asking how a process ended only once it has ended,
  // and its exit status only if it exited normally.
  const bool ok =
      result.done && g_subprocess_get_if_exited(p) && g_subprocess_get_exit_status(p) == 0;
  g_object_unref(p);
  if (!ok) return std::nullopt;
  std::vector<Line> lines;
  std::istringstream in(result.out);
  for (std::string l; std::getline(in, l);) {
    Line line;
    std::istringstream fields(l);
    // Fields are taken in the order the reader prints them, and those missing from a short line
    // stay empty. "toggle button", "IPv4", "", "checked" fills role, name, an empty description
    // and checked, leaving group and labelledBy empty.
    for (std::string* f :
         {&line.role, &line.name, &line.description, &line.checked, &line.group, &line.labelledBy})
      std::getline(fields, *f, '\t');
    lines.push_back(line);
  }
  return lines;
}

// Goes into the failure trace, so a name that was not found can be compared with what the tree
// held.
std::string dump(const std::vector<Line>& lines) {
  std::string out;
  for (const auto& l : lines)
    out += l.role + " | " + l.name + " | " + l.checked + " | in " + l.group + "\n";
  return out;
}

// Returns the first match in the reader's order; an empty group matches any. The pointer leads
// into lines, so it is valid only until that vector is changed or assigned again.
const Line* find(const std::vector<Line>& lines, const std::string& role, const std::string& name,
                 const std::string& group = {}) {
  for (const auto& l : lines)
    if (l.role == role && l.name == name && (group.empty() || l.group == group)) return &l;
  return nullptr;
}

// Both addresses are set for the IPv4 and IPv6 rows, and splitTunneling is on, which is why the
// test expects that switch to read "checked".
ActiveServicePtr norway() {
  ActiveServiceFields f;
  f.id = "4127";
  f.location = "no-osl";
  f.flag = "NO";
  f.countryNames = {{"en", "Norway"}};
  f.cityNames = {{"en", "Oslo"}};
  f.ipv4 = "185.21.4.17";
  f.ipv6 = "2a0c:5700:3133::17";
  f.splitTunneling = true;
  return std::make_shared<const ActiveService>(ActiveService(std::move(f)));
}

// Stands in for the restart status request and finishes at once with no status.
Task<std::optional<RestartStatus>> idle(std::string) { co_return std::nullopt; }

class AtSpiPages : public ScreenTest {
 protected:
  void SetUp() override {
    // Tried before anything is set up: without the Python module walk() could not read the tree,
    // so the tests are skipped instead of failing.
    if (std::system((std::string(atspiPython()) + " -c 'import pyatspi' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "python3-pyatspi is missing";
    ServerSettingsSeams::resetForTest();
    // Comes after the reset, which would otherwise undo the replacement.
    serverSettingsSeams().getRestartStatus.replace(idle);
    ScreenTest::SetUp();
    // A skip inside the base SetUp returns only from that function, so it has to be checked again
    // here.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    MyAPI::_setAccessToken(kToken);
    installLocationSplitNeighbours();  // the split page's banners, as the program installs them
  }
  void TearDown() override {
    ScreenTest::TearDown();
    MyAPI::resetForTest();
    ServerSettingsSeams::resetForTest();
  }
};

TEST_F(AtSpiPages, SwitchesReadTheirRowsAndEachRuleIsAGroupOfItsOwnButtons) {
  open(kServerSettingsPageRoute, MakeServerSettingsPage(norway()));
  ASSERT_TRUE(driver->waitFor("ip-family-ipv4-tile-switch"));
  expectReadable("server settings");
  auto lines = walk();
  ASSERT_TRUE(lines) << "the AT-SPI reader did not run";
  SCOPED_TRACE(dump(*lines));
  // An empty checked leaves the value open: the IPv4 and IPv6 switches must say whether they are
  // on, but either answer passes.
  struct Toggle {
    std::string name, checked;
  } toggles[] = {{tr("split_tunneling"), "checked"}, {"IPv4", ""}, {"IPv6", ""}};
  for (const auto& t : toggles) {
    const Line* l = find(*lines, "toggle button", t.name);
    ASSERT_NE(l, nullptr) << t.name;
    if (!t.checked.empty()) {
      EXPECT_EQ(l->checked, t.checked) << t.name;
    }
    EXPECT_NE(l->checked, "-") << t.name << " says whether it is on";
    EXPECT_EQ(l->labelledBy, t.name) << t.name << " is labelled by its row's title";
  }
  backToFirst();

  LocationSplitPageArgs a;
  auto config = std::make_shared<LocationSplitConfig>();
  // Group names are built from the position, counted from 1, and the name of the catalog preset
  // with the same id: country:RU comes first and is called Russia, giving "Rule 1, Russia".
  config->rules = {{"country:RU", "direct"}, {"country:CN", "direct"}};
  a.config = config;
  a.catalogPresets = {{.id = "country:RU", .name = "Russia", .networkCount = 8000},
                      {.id = "country:CN", .name = "China", .networkCount = 5000}};
  a.scope = MyAPI::captureAccountRequestScope();
  a.isCurrent = [] { return true; };
  open(kLocationSplitPageRoute, MakeLocationSplitPage(std::move(a)));
  ASSERT_TRUE(driver->waitFor("split-per-device-toggle"));
  expectReadable("location split");
  lines = walk();
  ASSERT_TRUE(lines) << "the AT-SPI reader did not run";
  SCOPED_TRACE(dump(*lines));
  const Line* device = find(*lines, "toggle button", tr("split_tunnel_per_device_title"));
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->checked, "unchecked");
  EXPECT_EQ(device->description, tr("split_tunnel_per_device_subtitle"));
  // "Delete" is read within its rule: its number and its target.
  for (const char* rule : {"Rule 1, Russia", "Rule 2, China"}) {
    EXPECT_NE(find(*lines, "grouping", rule), nullptr) << rule;
    EXPECT_NE(find(*lines, "push button", tr("location_split_delete"), rule), nullptr) << rule;
  }
  // With two rules, the first can move only down and the second only up, so each is checked for
  // the button it can use.
  EXPECT_NE(find(*lines, "push button", tr("location_split_down"), "Rule 1, Russia"), nullptr);
  EXPECT_NE(find(*lines, "push button", tr("location_split_up"), "Rule 2, China"), nullptr);
}

using ReadableShots = ScreenTest;

// The hook every screenshot passes through: a page with a switch nobody named fails the shot.
TEST_F(ReadableShots, AShotOfAPageWithAnUnnamedSwitchFailsNamingThePageAndTheKey) {
  open("Fixture Page", Center(Switch({.key = Key("fixture-switch"), .onChanged = [](bool) {}})));
  ASSERT_TRUE(driver->waitFor("fixture-switch"));
  // Passes only if the call raises exactly one non-fatal failure containing this text, so silence
  // or a second complaint fails the test as well.
  EXPECT_NONFATAL_FAILURE(
      expectReadable("fixture.png"),
      "Fixture Page (fixture.png): a control without a name (key fixture-switch, role switch)");
}

}  // namespace
}  // namespace quelvo::testing
