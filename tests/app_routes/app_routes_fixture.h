#pragma once
// The location split editor's fixture with the program group editor on top of it: opening the
// editor directly, reading its state and rows, and a desktop of fixture programs for the
// program list of the running app.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "app_routes/program_tree.h"
#include "location_split/location_split_fixture.h"
#include "pages/settings/app_route_preset_editor_page.h"
#include "services/split_routing/linux_programs.h"

namespace quelvo::testing {

class AppRoutesTest : public LocationSplitTest {
 protected:
  void TearDown() override {
    LocationSplitTest::TearDown();
    LinuxPrograms::resetForTest();
  }

  static AppRoutePresetEditorArgs editorArgs(std::vector<InstalledAppInfo> apps,
                                             std::optional<AppRoutePreset> preset = std::nullopt) {
    AppRoutePresetEditorArgs a;
    a.preset = std::move(preset);
    a.newId = "app:42";
    a.loadApps = [apps](bool) { return readyTask(apps); };
    a.loadIcon = [](std::string) { return readyTask(std::optional<std::string>()); };
    a.ownPackageName = "com.quelvovpn.desktop";
    return a;
  }
  AppRoutePresetEditorPageState& openEditor(AppRoutePresetEditorArgs a) {
    editorResult = MyNavigator::pushToRightRaw(*home, kAppRoutePresetEditorRoute,
                                               MakeAppRoutePresetEditorPage(std::move(a)));
    pump();
    return editor();
  }
  AppRoutePresetEditorPageState& editor() {
    return tester->stateOf<AppRoutePresetEditorPageState>(byType<AppRoutePresetEditorPage>());
  }
  bool editorShown() { return tester->exists(byType<AppRoutePresetEditorPage>()); }
  std::vector<std::string> rowKeys() {
    std::vector<std::string> out;
    for (const auto& r : editor()._rows()) out.push_back(r.key);
    return out;
  }
  void tapItem(const std::string& key) { tapKey("app-routes-item-" + key); }
  std::string textOf(const std::string& key) { return tester->textOf(byKey(Key(key))); }
  static bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  // A desktop with two installed programs (one a Flatpak) and the app's own process.
  void fixtureDesktop() {
    desktop = std::make_unique<ProgramTree>();
    desktop->link("/proc/self", "100");
    desktop->process("100", "1000", "/usr/bin/quelvo_desktop");
    desktop->file("/usr/bin/gimp", "");
    desktop->desktop("/usr/share/applications/gimp.desktop", "Name=GIMP\nExec=gimp %U\n");
    desktop->desktop("/usr/share/applications/org.x.Chat.desktop",
                     "Name=Chat\nExec=/usr/bin/flatpak run org.x.Chat\nX-Flatpak=org.x.Chat\n");
    LinuxPrograms::resetForTest({{"HOME", "/home/u"}, {"PATH", "/usr/bin"}}, desktop->root);
  }

  Task<std::any> editorResult;
  std::unique_ptr<ProgramTree> desktop;
};

}  // namespace quelvo::testing
