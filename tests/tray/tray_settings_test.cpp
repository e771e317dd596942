/*
 * Checks the tray's stored settings and the login autostart entry. The settings tests work on
 * strings and values in memory: changes through copyWith and reads through fromJson must end in
 * the same consistent combinations. The entry tests build the desktop file's text and parse its
 * Exec line back with GLib, so quoting is judged by the arguments that come out. The
 * AutostartFiles tests then write real entries under a temporary HOME and read the on/off state
 * back from disk. They share a process-wide executable path and environment variables, which each
 * test sets and puts back.
 */
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "services/tray/desktop_autostart.h"
#include "services/tray/desktop_tray_settings.h"
#include "tray_fixture.h"

namespace quelvo::testing_support {
namespace {

TEST(DesktopTraySettings, DependencyRulesHoldForEveryChange) {
  // The arguments are icon, close, minimize, autostart and startHidden, in that order. Turning
  // icon off also clears close, minimize and startHidden but leaves autostart on; turning
  // autostart off clears startHidden alone.
  const DesktopTraySettings all(true, true, true, true, true);
  EXPECT_EQ(all.copyWith({.icon = false}), DesktopTraySettings(false, false, false, true, false));
  EXPECT_EQ(all.copyWith({.autostart = false}),
            DesktopTraySettings(true, true, true, false, false));
  // Rules apply to reading as well.
  EXPECT_EQ(
      DesktopTraySettings::fromJson(
          R"({"icon":false,"close":true,"minimize":true,"autostart":true,"startHidden":true})"),
      DesktopTraySettings(false, false, false, true, false));
}

TEST(DesktopTraySettings, StoredFormAndLenientReading) {
  EXPECT_EQ(DesktopTraySettings().toJson(),
            R"({"icon":true,"close":true,"minimize":false,"autostart":false,"startHidden":false})");
  // Text that is not a JSON object gives the defaults. Within an object each field stands alone:
  // the string "false" leaves icon at its default true and the number 1 leaves minimize false,
  // while the valid autostart beside them is still taken.
  struct Case {
    const char* text;
    DesktopTraySettings want;
  } cases[] = {
      {"", DesktopTraySettings()},
      {"[true]", DesktopTraySettings()},
      {"not json", DesktopTraySettings()},
      {R"({"icon":"false","minimize":1,"autostart":true})",
       DesktopTraySettings(true, true, false, true, false)},
      {R"({"minimize":true,"close":false})", DesktopTraySettings(true, false, true, false, false)},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopTraySettings::fromJson(c.text), c.want) << c.text;
}

// The Exec line as a desktop would read it: string-value unescaping, then argument parsing, then
// "%%" as a literal percent sign.
std::vector<std::string> execArguments(const std::string& entry) {
  GKeyFile* file = g_key_file_new();
  EXPECT_TRUE(
      g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  g_key_file_free(file);
  std::vector<std::string> out;
  gint argc = 0;
  gchar** argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr)) << exec;
  for (gint i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    // Erases one sign of each pair and searches on after the one that stays, so a kept sign is not
    // paired again: "%%%%" becomes "%%", not "%".
    for (size_t at = arg.find("%%"); at != std::string::npos; at = arg.find("%%", at + 1))
      arg.erase(at, 1);
    out.push_back(arg);
  }
  g_strfreev(argv);
  g_free(exec);
  return out;
}

TEST(DesktopAutostart, ExecLineRoundTripsAwkwardPaths) {
  for (std::string path :
       {"/usr/bin/quelvo_desktop", "/opt/Quelvo VPN/quelvo desktop", "/home/a \"b\"/app",
        "/home/it's/$HOME/`x`/app", "/tmp/back\\slash/app", "/tmp/100%/app"}) {
    const std::string entry = DesktopAutostart::linuxDesktopEntry(path);
    EXPECT_EQ(execArguments(entry), (std::vector<std::string>{path, "--quelvo-login"})) << entry;
  }
  // Looks at the raw text because the round trip cannot tell: execArguments would also accept a
  // single percent sign and return the same path.
  EXPECT_NE(DesktopAutostart::linuxDesktopEntry("/tmp/100%/app").find("100%%"), std::string::npos);
  EXPECT_EQ(
      DesktopAutostart::linuxDesktopEntry("/usr/bin/q"),
      "[Desktop Entry]\nType=Application\nName=QuelvoVPN\nExec=\"/usr/bin/q\" --quelvo-login\n"
      "Terminal=false\nStartupNotify=false\n");
}

TEST(DesktopAutostart, PathsADesktopEntryCannotHoldAreRefused) {
  // The explicit length 8 keeps the NUL and the b after it; built from the bare literal, the
  // string would end at "/opt/a" and be an acceptable path.
  for (const std::string& path : std::vector<std::string>{"/opt/a=b/app", "/opt/a\nb", "/opt/a\rb",
                                                          std::string("/opt/a\0b", 8)}) {
    EXPECT_THROW(DesktopAutostart::linuxDesktopEntry(path), DesktopAutostartError);
  }
}

class AutostartFiles : public ::testing::Test {
 protected:
  void SetUp() override { DesktopAutostart::setExecutablePathForTest("/opt/Quelvo VPN/app"); }
  void TearDown() override {
    DesktopAutostart::setExecutablePathForTest(std::nullopt);
    removeTree(home);
  }
  void writeEntry(const std::string& text) {
    g_mkdir_with_parents((home + "/.config/autostart").c_str(), 0700);
    std::ofstream(DesktopAutostart::entryPath()) << text;
  }
  // Members are built in this order, so the directory exists before HOME points to it, and the
  // variables are restored in reverse. The relative XDG_CONFIG_HOME is there to be ignored, which
  // sends entryPath to HOME/.config.
  std::string home = makeTempDir();
  ScopedEnvVar homeVar{"HOME", home};
  ScopedEnvVar xdg{"XDG_CONFIG_HOME", std::string("relative/config")};
};

TEST_F(AutostartFiles, EntryLivesUnderHomeWhenTheConfigVariableIsRelative) {
  EXPECT_EQ(DesktopAutostart::entryPath(),
            home + "/.config/autostart/com.quelvovpn.desktop.desktop");
  DesktopAutostart::apply(true);
  EXPECT_TRUE(DesktopAutostart::isEnabled());
  // Turning autostart on must leave no ".new" file beside the entry.
  EXPECT_FALSE(g_file_test((DesktopAutostart::entryPath() + ".new").c_str(), G_FILE_TEST_EXISTS));
  DesktopAutostart::apply(false);
  EXPECT_FALSE(DesktopAutostart::isEnabled());
  EXPECT_FALSE(g_file_test(DesktopAutostart::entryPath().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(AutostartFiles, EntriesDisabledByADesktopToolOrForAnotherPathReadAsOff) {
  const std::string mine = DesktopAutostart::linuxDesktopEntry("/opt/Quelvo VPN/app");
  // The generated entry ends with a newline, so the appended key becomes a line of its own in the
  // [Desktop Entry] group.
  writeEntry(mine + "Hidden=true\n");
  EXPECT_FALSE(DesktopAutostart::isEnabled());
  writeEntry(mine + "  X-GNOME-Autostart-enabled=false \n");
  EXPECT_FALSE(DesktopAutostart::isEnabled());
  writeEntry(DesktopAutostart::linuxDesktopEntry("/usr/lib/old/app"));
  EXPECT_FALSE(DesktopAutostart::isEnabled());
  // The unaltered entry reads as on, which shows that the added lines and the other path caused
  // the earlier results.
  writeEntry(mine);
  EXPECT_TRUE(DesktopAutostart::isEnabled());
  // These bytes are not valid UTF-8. An unreadable entry is an error, not "off".
  writeEntry("[Desktop Entry]\nName=\xff\xfe\n");
  EXPECT_THROW(DesktopAutostart::isEnabled(), DesktopAutostartError);
}

TEST_F(AutostartFiles, NoConfigDirectoryWithoutHome) {
  // Unsets HOME on top of the fixture's value; leaving the test restores the temporary one first,
  // then the fixture restores the original.
  ScopedEnvVar noHome{"HOME", std::nullopt};
  EXPECT_THROW(DesktopAutostart::entryPath(), DesktopAutostartError);
}

}  // namespace
}  // namespace quelvo::testing_support
