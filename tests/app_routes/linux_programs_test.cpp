// The desktop's programs on a fixture tree: which desktop entries are listed under which key and
// name, which running processes join them, the bounds of the scan, the icons, and the pure
// splitting of Exec lines and control groups.
#include "services/split_routing/linux_programs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app_routes/program_tree.h"
#include "widgets/memory_image.h"

namespace quelvo::testing {
namespace {

// Drawn 24 units wide, so an icon decoded at 96 pixels shows that it was scaled up fourfold.
constexpr const char* kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>"
    "<rect width='24' height='24' fill='#3366ff'/></svg>";

// Each test fills a fresh tree with files, links, desktop entries and processes, then calls
// programs() to point the shared instance at it.
class LinuxProgramsTest : public ::testing::Test {
 protected:
  // Process 100 stands for the running app: /proc/self leads to it, and its user 1000 decides
  // whose other processes count.
  void SetUp() override {
    tree.link("/proc/self", "100");
    tree.process("100", "1000", "/usr/bin/quelvo_desktop");
  }
  void TearDown() override { LinuxPrograms::resetForTest(); }

  // Replaces the shared instance, so whatever an earlier one had cached is gone. Entries in extra
  // overwrite the defaults of the same name.
  LinuxPrograms& programs(ProgramEnvironment extra = {}) {
    ProgramEnvironment env{{"HOME", "/home/u"}, {"PATH", "/usr/bin:/bin"}, {"LANG", "C"}};
    for (auto& [k, v] : extra) env[k] = v;
    LinuxPrograms::resetForTest(env, tree.root);
    return LinuxPrograms::instance();
  }
  std::vector<InstalledAppInfo> listed(LinuxPrograms& p) {
    auto t = p.list();  // reads the tree at once, without waiting
    EXPECT_TRUE(t.done());
    return t.get();
  }
  // The task must be finished on return, as with the list; no test pumps a loop to complete it.
  std::optional<std::string> iconOf(LinuxPrograms& p, const std::string& key) {
    auto t = p.icon(key);
    EXPECT_TRUE(t.done());
    return t.get();
  }
  static std::optional<InstalledAppInfo> find(const std::vector<InstalledAppInfo>& list,
                                              const std::string& key) {
    for (const auto& a : list)
      if (a.packageName == key) return a;
    return std::nullopt;
  }

  ProgramTree tree;
};

TEST_F(LinuxProgramsTest, KeysOfEntriesAndTheMaskingOfTheSameDesktopFileId) {
  tree.file("/usr/bin/gedit", "");
  tree.file("/usr/bin/flatpak", "");
  tree.file("/opt/x/lib/ed-real", "");
  // The target is relative to /opt/x/bin and so leads to /opt/x/lib/ed-real. That resolved path is
  // the expected key, not the link's own.
  tree.link("/opt/x/bin/ed", "../lib/ed-real");
  // The user's hidden copy masks the system entry of the same id, which alone would be listed.
  tree.desktop("/home/u/.local/share/applications/org.gnome.gedit.desktop",
               "Name=Gedit\nExec=gedit\nHidden=true\n");
  tree.desktop("/usr/share/applications/org.gnome.gedit.desktop", "Name=Gedit\nExec=gedit %U\n");
  // The key comes from the program behind "env A=1", and the entry is found although it lies in a
  // subdirectory.
  tree.desktop("/usr/share/applications/kde4/ed.desktop",
               "Name=Ed\nExec=env A=1 /opt/x/bin/ed --new %f\nIcon=ed\n");
  // The options between "run" and the application id are passed over, which gives
  // flatpak:org.x.App.
  tree.desktop(
      "/usr/share/applications/xapp.desktop",
      "Name=X App\nExec=/usr/bin/flatpak run --branch=stable --arch=x86_64 org.x.App %U\n");
  // The command firefox.geckodriver belongs to the snap firefox, so the part after the dot is left
  // out of the key.
  tree.desktop("/usr/share/applications/snapped.desktop",
               "Name=Snapped\nExec=/snap/bin/firefox.geckodriver\n");
  // The snap line alone gives the key, since "whatever" exists nowhere in the tree. The instance
  // suffix goes: spotify_work becomes snap:spotify.
  tree.desktop("/usr/share/applications/parallel.desktop",
               "Name=Parallel\nExec=whatever\nX-SnapInstanceName=spotify_work\n");
  tree.desktop("/usr/share/applications/missing.desktop", "Name=Missing\nExec=not-on-path\n");
  // Gedit is on the path, so only the type Link keeps this entry out.
  tree.file("/usr/share/applications/link.desktop",
            "[Desktop Entry]\nName=Link\nType=Link\nExec=gedit\n");
  tree.file("/usr/share/applications/notype.desktop",
            "[Desktop Entry]\nName=No type\nExec=/opt/x/bin/ed two\n");  // same key as Ed

  const auto list = listed(programs());
  std::vector<std::string> keys;
  for (const auto& a : list) keys.push_back(a.packageName + "=" + a.label);
  // Rows come ordered by name, not by key. Ed and the entry without a type share one key and make
  // one row.
  EXPECT_EQ(keys, (std::vector<std::string>{"/opt/x/lib/ed-real=Ed", "snap:spotify=Parallel",
                                            "snap:firefox=Snapped", "flatpak:org.x.App=X App"}));
  EXPECT_EQ(LinuxPrograms::instance().iconNames.at("/opt/x/lib/ed-real"), "ed");
}

TEST_F(LinuxProgramsTest, LocalizedNamesFollowTheFirstLocaleVariableThatIsSet) {
  // The French name stands in an action group, so a French locale must fall back to the plain
  // name.
  const std::string all =
      "[Desktop Entry]\nExec=x\nName=Plain\nName[de]=Deutsch\n"
      "Name[de_AT]=Österreich\n[Desktop Action new]\nName[fr]=Nouveau\n";
  const std::string noCountry = "[Desktop Entry]\nExec=x\nName=Plain\nName[de]=Deutsch\n";
  const std::string onlyPlain = "[Desktop Entry]\nExec=x\nName=Plain\nName=Second\n";
  // LC_ALL goes before LC_MESSAGES, and that before LANG. A variable that is set but empty still
  // counts, so an empty LC_ALL hides LANG=de_AT.UTF-8 and gives "Plain". For de_AT.UTF-8 the
  // encoding is cut off, then Name[de_AT] is tried, then Name[de], then Name.
  struct Case {
    ProgramEnvironment env;
    std::string text, expected;
  } cases[] = {
      {{{"LANG", "de_AT.UTF-8"}}, all, "Österreich"},
      {{{"LANG", "de_AT.UTF-8"}}, noCountry, "Deutsch"},
      {{{"LANG", "de_AT.UTF-8"}}, onlyPlain, "Plain"},  // the first occurrence wins
      {{{"LANG", "fr_FR.UTF-8"}}, all, "Plain"},        // action groups are not read
      {{{"LC_ALL", ""}, {"LANG", "de_AT.UTF-8"}}, all, "Plain"},
      {{{"LC_MESSAGES", "de_AT"}, {"LANG", "C"}}, all, "Österreich"},
      {{{"LANG", "POSIX"}}, all, "Plain"},
  };
  for (const auto& k : cases) {
    const auto entry = LinuxPrograms::parseDesktopEntry(k.text, k.env);
    ASSERT_TRUE(entry) << k.expected;
    EXPECT_EQ(entry->name, k.expected);
  }
  const ProgramEnvironment none;
  // An entry needs a plain Name and a non-empty Exec inside the [Desktop Entry] group; a localized
  // name alone is not enough.
  for (const char* dropped :
       {"[Desktop Entry]\nName=A\nExec=x\nNoDisplay=true\n", "[Desktop Entry]\nName=A\nExec=\n",
        "[Desktop Entry]\nName[de]=A\nExec=x\n", "[Other]\nName=A\nExec=x\n", "Name=A\nExec=x\n"}) {
    EXPECT_FALSE(LinuxPrograms::parseDesktopEntry(dropped, none)) << dropped;
  }
}

TEST_F(LinuxProgramsTest, RunningProgramsOfTheUserJoinTheInstalledOnes) {
  tree.file("/usr/bin/gedit", "");
  tree.desktop("/usr/share/applications/gedit.desktop", "Name=Gedit\nExec=gedit\n");
  // The shell and the helper under libexec run as the user, yet neither may appear in the list.
  tree.process("200", "1000", "/usr/bin/bash");
  tree.process("201", "1000", "/usr/libexec/tracker-extract");
  // The executable is only the sandbox launcher; the control group names the application, with the
  // trailing number 5678 removed.
  tree.process("202", "1000", "/usr/bin/bwrap",
               "/user.slice/user-1000.slice/user@1000.service/app.slice/"
               "app-flatpak-org.y.Game-5678.scope");
  // Two processes of one executable make a single row.
  tree.process("203", "1000", "/usr/bin/htop");
  tree.process("204", "1000", "/usr/bin/htop");
  tree.process("205", "1000", "/usr/bin/gedit");  // installed already
  // Runs as user 0, not 1000, and so stays out.
  tree.process("206", "0", "/usr/bin/rootprog");
  tree.process("207", "1000", "/snap/firefox/1234/usr/lib/firefox/firefox",
               "/user.slice/user-1000.slice/user@1000.service/app.slice/"
               "snap.firefox.firefox-1234.scope");
  tree.process("208", "1000", "/usr/bin/quelvo_desktop");  // this program itself
  // The kernel appends " (deleted)" to the link of a running program whose file was removed or
  // replaced; the key is the path without it.
  tree.process("209", "1000", "/usr/bin/mpv (deleted)");
  // An entry of /proc whose name is not a process number must be passed over.
  tree.file("/proc/cpuinfo", "");

  auto& p = programs();
  const auto list = listed(p);
  std::vector<std::string> keys;
  for (const auto& a : list) keys.push_back(a.packageName + "=" + a.label);
  EXPECT_EQ(keys, (std::vector<std::string>{"snap:firefox=firefox", "/usr/bin/gedit=Gedit",
                                            "/usr/bin/htop=htop", "/usr/bin/mpv=mpv",
                                            "flatpak:org.y.Game=org.y.Game"}));
  EXPECT_FALSE(p.iconNames.count("/usr/bin/htop"));  // running programs have no icon name
}

// Through the two links the same entry can be reached by paths of any length, a/loop/a/loop and so
// on; the scan must still end and list the program once.
TEST_F(LinuxProgramsTest, ALinkCycleEndsTheScan) {
  tree.file("/usr/bin/gedit", "");
  tree.desktop("/usr/share/applications/a/gedit.desktop", "Name=Gedit\nExec=gedit\n");
  tree.link("/usr/share/applications/a/loop", "..");
  tree.link("/usr/share/applications/self", ".");
  // The three lines take 36 bytes, so the file is 36 bytes over the limit.
  tree.file("/usr/share/applications/big.desktop",
            "[Desktop Entry]\nName=Big\nExec=gedit\n" + std::string(kDesktopFileMaxBytes, '#'));
  const auto list = listed(programs());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].packageName, "/usr/bin/gedit");  // once, and not the oversized file
}

TEST_F(LinuxProgramsTest, IconsPreferTheLargerPngAndRasteriseAnSvgOnlyWithoutOne) {
  tree.file("/usr/bin/a", "");
  tree.file("/usr/bin/b", "");
  tree.file("/usr/bin/c", "");
  tree.desktop("/usr/share/applications/a.desktop", "Name=A\nExec=a\nIcon=alpha\n");
  tree.desktop("/usr/share/applications/b.desktop", "Name=B\nExec=b\nIcon=beta\n");
  tree.desktop("/usr/share/applications/c.desktop", "Name=C\nExec=c\nIcon=gamma\n");
  // Alpha has two PNG sizes and an SVG, beta only the SVG, gamma no file at all; this covers each
  // step of the choice.
  tree.file("/usr/share/icons/hicolor/96x96/apps/alpha.png", "png-96");
  tree.file("/usr/share/icons/hicolor/128x128/apps/alpha.png", "png-128");
  tree.file("/usr/share/icons/hicolor/scalable/apps/alpha.svg", kSvg);
  tree.file("/usr/share/icons/hicolor/scalable/apps/beta.svg", kSvg);

  auto& p = programs();
  // Asked before the first list: none, and it stays none for the instance's life.
  EXPECT_EQ(iconOf(p, "/usr/bin/c"), std::nullopt);
  // Listing has to come first, because it records which icon name belongs to which key.
  listed(p);
  EXPECT_EQ(iconOf(p, "/usr/bin/a"), "png-128");
  const auto beta = iconOf(p, "/usr/bin/b");
  ASSERT_TRUE(beta);
  const auto decoded = decodePngBytes(*beta);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->size.width, 96);
  EXPECT_EQ(decoded->size.height, 96);
  EXPECT_EQ(iconOf(p, "/usr/bin/c"), std::nullopt);
  tree.file("/usr/share/icons/hicolor/96x96/apps/alpha.png", "changed");
  EXPECT_EQ(iconOf(p, "/usr/bin/a"), "png-128");  // searched once per key
}

TEST(LinuxProgramsText, ExecLinesSplitAsDesktopEntriesQuoteThem) {
  struct Case {
    std::string exec;
    std::vector<std::string> args;
  } cases[] = {
      {R"(a "b c" "x\"y")", {"a", "b c", "x\"y"}},
      {R"(prog "" end)", {"prog", "", "end"}},
      {"prog --file=%f %U", {"prog", "--file=%f"}},
      {"prog\t%%  two", {"prog", "%%", "two"}},
      {R"(a\b "c\\d" "tail\)", {R"(a\b)", R"(c\d)", R"(tail\)"}},
      {"", {}},
  };
  for (const auto& k : cases) EXPECT_EQ(LinuxPrograms::splitExec(k.exec), k.args) << k.exec;
}

TEST(LinuxProgramsText, ControlGroupsNameSnapsAndFlatpaks) {
  using O = std::optional<std::string>;
  // The snap is the part between the first two dots. For a Flatpak only a final dash with digits
  // is cut: My-App-12 gives My-App, but App-beta stays whole. An empty name, or one with a space,
  // gives none.
  struct Case {
    std::string path;
    O snap, flatpak;
  } cases[] = {
      {"/user.slice/app.slice/snap.firefox.firefox-1234.scope", "firefox", std::nullopt},
      {"/user.slice/app.slice/app-flatpak-org.x.App-5678.scope", std::nullopt, "org.x.App"},
      {"/app-flatpak-org.x.App.scope", std::nullopt, "org.x.App"},
      {"/app-flatpak-org.x.My-App-12.scope", std::nullopt, "org.x.My-App"},
      {"/app-flatpak-org.x.App-beta.scope", std::nullopt, "org.x.App-beta"},
      {"/app-flatpak-org x.scope", std::nullopt, std::nullopt},
      {"/snap..scope", std::nullopt, std::nullopt},
      {"/snap.only", std::nullopt, std::nullopt},
      {"/user.slice/session-2.scope", std::nullopt, std::nullopt},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(LinuxPrograms::snapFromCgroup(k.path), k.snap) << k.path;
    EXPECT_EQ(LinuxPrograms::flatpakFromCgroup(k.path), k.flatpak) << k.path;
  }
  EXPECT_TRUE(LinuxPrograms::_plumbing("/usr/lib/systemd/systemd-logind"));
  EXPECT_TRUE(LinuxPrograms::_plumbing("/usr/bin/gsd-power"));
  // Contains "bash" at its start but is another program, so names must not match by that prefix.
  EXPECT_FALSE(LinuxPrograms::_plumbing("/usr/bin/bashtop"));
}

TEST(LinuxProgramsText, NamesSortLowerCasedInFullNotOnlyInAscii) {
  // Byte order puts every capital Cyrillic letter before every small one; lower-cased in full,
  // "Браузер" comes after "архив" as in the language.
  std::vector<InstalledAppInfo> list = {{"/usr/bin/b", "Браузер"}, {"/usr/bin/w", "Ёлка"},
                                        {"/usr/bin/a", "архив"},   {"/usr/bin/z", "Zulu"},
                                        {"/usr/bin/e", "éditeur"}, {"/usr/bin/E", "Écran"}};
  sortProgramsByName(list);
  std::vector<std::string> labels;
  for (const auto& p : list) labels.push_back(p.label);
  // The order is by code point after lower-casing, not by dictionary: "zulu" precedes "écran"
  // because z is ASCII, and "ёлка" comes last because ё lies behind the letters а to я.
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Zulu", "Écran", "éditeur", "архив", "Браузер", "Ёлка"}));
}

TEST(LinuxProgramsText, TheProjectionEntryIsAddedOnceInNameOrder) {
  const std::vector<InstalledAppInfo> list = {{"z", "Zulu"}, {"b", "bravo"}};
  const auto added = AndroidInstalledApps::ensureSystemProjectionApps(list);
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0], (InstalledAppInfo{kAndroidAutoPackage, "Android Auto", false}));
  EXPECT_EQ(added[1].label, "bravo");  // the whole sorted, case aside
  // A list that already holds the entry comes back equal: three rows stay three.
  EXPECT_EQ(AndroidInstalledApps::ensureSystemProjectionApps(added), added);
  EXPECT_EQ(added[0].toString(),
            "InstalledAppInfo(com.google.android.projection.gearhead, Android Auto, "
            "isSystemApp: false)");
}

}  // namespace
}  // namespace quelvo::testing
