// Saves app_routes_section.png (the split editor's two group cards with their program icons)
// and app_routes_editor.png (the group editor with ticked, not installed and unticked rows), on a
// fixture desktop.
#include <filesystem>

#include "app_routes/program_tree.h"
#include "pages/settings/app_route_preset_editor_page.h"
#include "pages/split/location_split_install.h"
#include "pages/split/location_split_page.h"
#include "services/my_api/my_api.h"
#include "services/split_routing/app_route_preset_store.h"
#include "services/split_routing/linux_programs.h"
#include "support/screen_shots.h"
#include "widgets/scroll.h"

namespace quelvo::testing {
namespace {

// {"client_id":"acc-1"}, unsigned.
constexpr const char* kToken = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a";

// The given colour covers the square outside the white disc, so a screenshot can be searched for
// it to prove that this very icon was drawn. The string goes into the fill attribute as it is and
// must be a valid SVG colour, such as "#ff7139".
std::string svgIcon(const char* colour) {
  return std::string(
             "<svg xmlns='http://www.w3.org/2000/svg' width='48' height='48'>"
             "<rect width='48' height='48' rx='8' fill='") +
         colour + "'/><circle cx='24' cy='24' r='12' fill='#ffffff'/></svg>";
}

// One country string fills both the location and the English country name, so it is copied twice.
// The city is used once and can be moved.
ActiveServicePtr service(std::string id, std::string flag, std::string country, std::string city) {
  ActiveServiceFields f;
  f.id = std::move(id);
  f.flag = std::move(flag);
  f.location = country;
  f.countryNames = {{"en", country}};
  f.cityNames = {{"en", std::move(city)}};
  return std::make_shared<ActiveService>(f);
}

class AppRoutesScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked again
    // here. GoogleTest still runs TearDown after a skip, and the resets there do not depend on the
    // lines below having run.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    // The token has to follow resetForTest(), which clears the state left by an earlier test. The
    // scope captured later in the test belongs to this account.
    MyAPI::_setAccessToken(kToken);
    installLocationSplitNeighbours();  // the split page's banners, as the program installs them
    // The target is relative, so /proc/self leads to the tree's own /proc/100. An absolute
    // "/proc/100" would leave the temporary directory and reach a process of the real machine.
    tree.link("/proc/self", "100");
    // User id 1000 agrees with the user-1000.slice in the default control group, so both files
    // describe the same user.
    tree.process("100", "1000", "/usr/bin/quelvo_desktop");
    const struct {
      const char *id, *name, *colour;
    } programs[] = {
        {"firefox", "Firefox", "#ff7139"},      {"gimp", "GIMP", "#8a7f6c"},
        {"steam", "Steam", "#1b2838"},          {"thunderbird", "Thunderbird", "#0a84ff"},
        {"vlc", "VLC media player", "#ff8800"}, {"code", "Visual Studio Code", "#23a9f2"}};
    for (const auto& p : programs) {
      // Exec holds a bare name, so an executable has to exist in a PATH directory. With
      // PATH=/usr/bin, "firefox" becomes /usr/bin/firefox, the same key the presets below use. The
      // file may be empty because it only has to exist.
      tree.file(std::string("/usr/bin/") + p.id, "");
      tree.desktop(std::string("/usr/share/applications/") + p.id + ".desktop",
                   std::string("Name=") + p.name + "\nExec=" + p.id + " %U\nIcon=" + p.id + "\n");
      tree.file(std::string("/usr/share/icons/hicolor/scalable/apps/") + p.id + ".svg",
                svgIcon(p.colour));
    }
    // Chat is a Flatpak program, known to the presets as "flatpak:org.x.Chat" instead of by a file
    // path. Its entry has no Icon line, unlike the six above.
    tree.desktop("/usr/share/applications/org.x.Chat.desktop",
                 "Name=Chat\nExec=/usr/bin/flatpak run org.x.Chat\nX-Flatpak=org.x.Chat\n");
    // HOME, PATH and the root are all replaced, so the programs of the machine running the test do
    // not get into the pictures. This comes after the tree is filled and before the first list().
    LinuxPrograms::resetForTest({{"HOME", "/home/u"}, {"PATH", "/usr/bin"}}, tree.root);
    auto listed = LinuxPrograms::instance().list();  // so the cards find the icon names
    (void)listed;
  }
  void TearDown() override {
    ScreenTest::TearDown();
    // The program list was pointed at tree.root, which disappears when the fixture is destroyed
    // after TearDown, so that root must not stay behind for the next test.
    LinuxPrograms::resetForTest();
    MyAPI::resetForTest();
  }

  ProgramTree tree;
  // Forced while the fixture is constructed, so the switch is already on when SetUp runs, and
  // released when the fixture is destroyed.
  TestModeSwitch::Force linuxRoutes{splitLinuxAppRoutes, true};
};

TEST_F(AppRoutesScreens, TheSectionWithTwoGroupsAndTheEditor) {
  LocationSplitConfig config;
  config.entryServiceId = "11";
  config.others = "12";
  // The first group has six programs but saved names for only four; thunderbird and code come
  // without one. The second group's route is "12", the id of the Berlin service below, while the
  // first uses "direct".
  config.appPresets = std::vector<AppRoutePreset>{
      AppRoutePreset("app:1", "Browsers and media",
                     {"/usr/bin/firefox", "/usr/bin/vlc", "/usr/bin/gimp", "/usr/bin/steam",
                      "/usr/bin/thunderbird", "/usr/bin/code"},
                     "direct",
                     {{"/usr/bin/firefox", "Firefox"},
                      {"/usr/bin/vlc", "VLC media player"},
                      {"/usr/bin/gimp", "GIMP"},
                      {"/usr/bin/steam", "Steam"}}),
      AppRoutePreset("app:2", "Chat", {"flatpak:org.x.Chat"}, "12",
                     {{"flatpak:org.x.Chat", "Chat"}})};
  LocationSplitPageArgs a;
  a.config = std::make_shared<LocationSplitConfig>(config);
  a.services = {service("11", "nl", "Netherlands", "Amsterdam"),
                service("12", "de", "Germany", "Berlin")};
  a.savedEntryServiceId = "11";
  a.scope = MyAPI::captureAccountRequestScope();
  a.isCurrent = [] { return true; };
  open(kLocationSplitPageRoute, MakeLocationSplitPage(std::move(a)));
  // app:2 is the later card, so waiting for it means that both groups have been laid out before
  // positions are measured.
  ASSERT_TRUE(driver->waitFor("app:2"));
  Element* scroll = driver->find("location-split-scroll");
  Element* first = driver->find("app:1");
  ASSERT_NE(scroll, nullptr);
  ASSERT_NE(first, nullptr);
  ScrollController* controller = scrollControllerOf(*scroll);
  ASSERT_NE(controller, nullptr);
  // Both group cards, under the end of the hero card.
  controller->jumpTo(first->globalRect().top() - scroll->globalRect().top() - 120);
  settle();
  // 0xFF7139 is the fill given to the firefox icon in SetUp; the two values must change together.
  EXPECT_GT(shoot("app_routes_section.png", 0xFF7139, 30), 0.0002);  // Firefox's icon
  // The split page is left before the editor is opened, so the second picture starts from the
  // first route again.
  backToFirst();

  AppRoutePresetEditorArgs e;
  // /opt/old/bin/tool does not exist in the tree, so its only readable name is the saved "Old
  // tool". Firefox is installed and ticked, and the other fixture programs supply the unticked
  // rows.
  e.preset = AppRoutePreset("app:1", "Work", {"/usr/bin/firefox", "/opt/old/bin/tool"}, "direct",
                            {{"/opt/old/bin/tool", "Old tool"}});
  e.newId = "app:9";
  e.usedByOtherPresets = {{"flatpak:org.x.Chat", "Chat"}};
  e.loadApps = [](bool system) { return AndroidInstalledApps::getLaunchableApps(system); };
  e.loadIcon = [](std::string key) { return AndroidInstalledApps::getAppIcon(std::move(key)); };
  e.ownPackageName = "com.quelvovpn.desktop";
  open(kAppRoutePresetEditorRoute, MakeAppRoutePresetEditorPage(std::move(e)));
  // The row of the missing program is the one to wait for: it shows that the editor keeps a chosen
  // path that the list of installed programs cannot supply.
  ASSERT_TRUE(driver->waitFor("app-routes-item-/opt/old/bin/tool"));
  settle();
  EXPECT_GT(shoot("app_routes_editor.png", 0x6FA0FF, 40), 0.0005);  // ticked boxes, done button
  backToFirst();
}

}  // namespace
}  // namespace quelvo::testing
