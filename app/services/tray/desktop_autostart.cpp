/*
 * Turns login startup on and off by writing or deleting one desktop entry, and reads the state
 * back from that same file, so no separate flag can disagree with it. apply builds the text,
 * replaces or unlinks the file and then asks isEnabled whether the change took hold. Both sides
 * get their Exec line from execLine, and the comparison is exact. Paths and environment are looked
 * up on every call; the only state held here is the executable path set by tests.
 */
#include "services/tray/desktop_autostart.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "foundation/app_id.h"
#include "foundation/files.h"
#include "localization/ascii_trim.h"

namespace quelvo {
namespace {

std::optional<std::string>& executableOverride() {
  static std::optional<std::string> path;
  return path;
}

// Writer and reader share this line. A change to the quoting or the flag makes entries written
// before it read as disabled, because isEnabled compares whole lines.
std::string execLine(const std::string& executable) {
  return "Exec=\"" + DesktopAutostart::escapeExecPath(executable) + "\" --quelvo-login";
}

}  // namespace

void DesktopAutostart::setExecutablePathForTest(std::optional<std::string> path) {
  executableOverride() = std::move(path);
}

std::string DesktopAutostart::executablePath() {
  if (executableOverride()) return *executableOverride();
  auto resolved = resolveLink("/proc/self/exe");
  if (!resolved)
    throw DesktopAutostartError("Executable path cannot be represented in a desktop entry");
  return *resolved;
}

std::string DesktopAutostart::escapeExecPath(const std::string& path) {
  // Two levels: the quoted-argument rule (\ " $ ` take a backslash) under the string-value rule
  // (every backslash doubled), and "%" doubled so it is not read as a field code.
  std::string out;
  for (char c : path) {
    if (c == '\\') {
      // Four backslashes for one: reading the string value halves them to two, and reading the
      // quoted argument leaves the one that was meant.
      out += "\\\\\\\\";
    } else if (c == '"' || c == '$' || c == '`') {
      // Two backslashes and the character: a$b becomes a\\$b in the file, a\$b after the
      // string-value rule and a$b after the quoting rule.
      out += "\\\\";
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out;
}

std::string DesktopAutostart::linuxDesktopEntry(const std::string& executablePath) {
  // The length 4 is given because the set ends in a NUL, which a plain C string would drop. A line
  // break in the path would cut the Exec line in two.
  if (executablePath.find_first_of(std::string("=\r\n\0", 4)) != std::string::npos) {
    throw DesktopAutostartError("Executable path cannot be represented in a desktop entry");
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=QuelvoVPN\n" +
         execLine(executablePath) +
         "\n"
         "Terminal=false\n"
         "StartupNotify=false\n";
}

std::string DesktopAutostart::entryPath() {
  std::string config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative XDG_CONFIG_HOME is treated as unset, and the path falls back to .config
  // under HOME.
  if (xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home) throw DesktopAutostartError("No user config directory");
    config = std::string(home) + "/.config";
  }
  return config + "/autostart/" + kAppId + ".desktop";
}

bool DesktopAutostart::isEnabled() {
  const std::string path = entryPath();
  auto text = readFile(path);
  if (!text) {
    // A missing file is the ordinary "off". Other read errors throw, so that an unreadable entry
    // is not reported as disabled.
    if (text.error().code == ENOENT) return false;
    throw DesktopAutostartError("Autostart entry cannot be read: " + text.error().message);
  }
  if (!g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) {
    throw DesktopAutostartError("Autostart entry is not UTF-8 text");
  }
  std::vector<std::string> lines;
  std::istringstream in(*text);
  // Trimming takes the carriage return too, so a file saved with CRLF line ends still matches.
  for (std::string line; std::getline(in, line);) lines.push_back(trimAscii(line, " \t\r"));
  // The whole file is searched for a disabling line before the Exec line is looked for, so the
  // disabling line wins wherever it stands.
  for (const auto& line : lines) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  // An entry that starts another path, for example the place the program was moved from, counts as
  // not enabled.
  const std::string want = execLine(executablePath());
  linuxDesktopEntry(executablePath());  // an unrepresentable path fails here
  for (const auto& line : lines) {
    if (line == want) return true;
  }
  return false;
}

void DesktopAutostart::apply(bool enabled) {
  const std::string path = entryPath();
  if (enabled) {
    // Built before the disk is touched: a path that cannot be represented throws here and leaves
    // an existing entry as it was.
    const std::string text = linuxDesktopEntry(executablePath());
    AtomicWriteOptions options;
    options.mode = 0644;
    options.createDirectory = true;
    options.tempPath = path + ".new";
    ::unlink(options.tempPath.c_str());  // a leftover of an interrupted write
    if (auto written = atomicReplace(path, text, options); !written) {
      throw DesktopAutostartError("Autostart entry not written: " + written.error().message);
    }
  } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    // Reached only for real failures; an entry that is already gone counts as removed.
    throw DesktopAutostartError(std::string("Autostart entry not removed: ") +
                                std::strerror(errno));
  }
  if (isEnabled() != enabled) throw DesktopAutostartError("Login startup did not change");
}

}  // namespace quelvo
