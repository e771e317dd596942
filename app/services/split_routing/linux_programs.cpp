// The program list of this desktop: desktop entries read as text, the key of an entry, control
// groups, the list itself and its platform-neutral front. The file system side is in
// linux_programs_fs.cpp.
#include "services/split_routing/linux_programs.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <set>

#include "foundation/log.h"
#include "localization/text_case.h"
#include "services/split_routing/app_route_preset_store.h"
#include "utils/process_instance.h"

// Declared at global scope on purpose: inside the namespace it would name a different variable,
// not the C library's environment.
extern char** environ;

namespace quelvo {
namespace {

constexpr Logger kLinuxProgramsLog("PROGRAMS");

ProgramEnvironment processEnvironment() {
  ProgramEnvironment out;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view pair(*e);
    const size_t eq = pair.find('=');
    // Entries without "=" or with an empty name are skipped. Only the first "=" splits, so
    // "OPTS=a=b" gives OPTS the value "a=b".
    if (eq == std::string_view::npos || eq == 0) continue;
    out.emplace(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1)));
  }
  return out;
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view lastPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Matches a whole argument of "%" and one letter: "%U" is a field code, while "%%" and
// "--title=%c" are not.
bool isFieldCode(const std::string& arg) {
  return arg.size() == 2 && arg[0] == '%' &&
         ((arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z'));
}

bool isAppIdText(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> nonEmpty(const std::map<std::string, std::string>& keys,
                                    const std::string& key) {
  auto it = keys.find(key);
  if (it == keys.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

// Name[locale], else Name[language], else Name (which may be absent).
std::optional<std::string> localized(const std::map<std::string, std::string>& keys,
                                     const ProgramEnvironment& environment) {
  std::optional<std::string> locale;
  // The first of these variables that is set decides alone; a later one is not tried when the
  // first leads to no translated name.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (auto it = environment.find(name); it != environment.end()) {
      locale = it->second;
      break;
    }
  }
  if (locale) {
    // Cuts the encoding: "de_AT.UTF-8" looks up Name[de_AT], then Name[de]. An empty translation
    // counts as absent, so the search goes on to the plain Name.
    const std::string part = locale->substr(0, locale->find('.'));
    if (!part.empty() && part != "C" && part != "POSIX") {
      if (auto v = nonEmpty(keys, "Name[" + part + "]")) return v;
      if (auto v = nonEmpty(keys, "Name[" + part.substr(0, part.find('_')) + "]")) return v;
    }
  }
  auto it = keys.find("Name");
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::string InstalledAppInfo::toString() const {
  return "InstalledAppInfo(" + packageName + ", " + label +
         ", isSystemApp: " + (isSystemApp ? "true" : "false") + ")";
}

// The sort is stable, so programs whose lower-cased names are equal keep the order in which they
// were added.
void sortProgramsByName(std::vector<InstalledAppInfo>& list) {
  // Localized names are lower-cased in full, so "Браузер" sorts among the other Cyrillic names.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return unicodeLower(a.label) < unicodeLower(b.label);
  });
}

// The process environment is copied once, when the instance is first built; variables changed
// afterwards are not seen.
LinuxPrograms& LinuxPrograms::instance() {
  auto& s = processSlot<LinuxPrograms>();
  if (!s) s = std::make_unique<LinuxPrograms>(processEnvironment(), "");
  return *s;
}

void LinuxPrograms::resetForTest(ProgramEnvironment environment, std::string root) {
  processSlot<LinuxPrograms>() =
      std::make_unique<LinuxPrograms>(std::move(environment), std::move(root));
}

// The next instance() builds a new object from the process environment. Both resets destroy the
// old one, so a reference taken earlier must not be used after them.
void LinuxPrograms::resetForTest() { processSlot<LinuxPrograms>().reset(); }

std::optional<std::string> LinuxPrograms::env(const std::string& name) const {
  auto it = environment.find(name);
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

// Splits an Exec value into arguments and drops the field codes. Quotes may open in the middle of
// an argument: app --name="My App" %U becomes "app" and "--name=My App".
std::vector<std::string> LinuxPrograms::splitExec(std::string_view exec) {
  std::vector<std::string> args;
  std::string current;
  // `started` records that a quote was opened in this argument, so a quoted empty string still
  // counts as one although `current` holds nothing.
  bool started = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (!quoted) {
      if (c == '"') {
        quoted = started = true;
      } else if (c == ' ' || c == '\t') {
        if (!current.empty() || started) args.push_back(std::move(current));
        current.clear();
        started = false;
      } else {
        current += c;
      }
    } else if (c == '\\' && i + 1 < exec.size()) {
      // Inside quotes a backslash takes the next character as it is, so an escaped quote does not
      // end the quoted part. Outside quotes a backslash is an ordinary character.
      current += exec[++i];
    } else if (c == '"') {
      quoted = false;
    } else {
      current += c;
    }
  }
  // The last argument has no blank after it to push it; this also keeps the text of a quote that
  // is never closed.
  if (!current.empty() || started) args.push_back(std::move(current));
  std::erase_if(args, isFieldCode);
  return args;
}

// The snap's name lies between "snap." and the next dot of the last path part:
// "snap.firefox.firefox-12.scope" gives "firefox". Without a second dot, or with nothing before
// it, there is no result.
std::optional<std::string> LinuxPrograms::snapFromCgroup(std::string_view path) {
  const std::string_view last = lastPart(path);
  if (!last.starts_with("snap.")) return std::nullopt;
  const std::string_view rest = last.substr(5);
  const size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(rest.substr(0, dot));
}

std::optional<std::string> LinuxPrograms::flatpakFromCgroup(std::string_view path) {
  std::string_view id = lastPart(path);
  if (!id.starts_with("app-flatpak-")) return std::nullopt;
  id.remove_prefix(12);
  if (id.ends_with(".scope")) id.remove_suffix(6);
  // Only a numeric ending is cut. "app-flatpak-org.gimp.GIMP-4242.scope" has become
  // "org.gimp.GIMP-4242" here and ends as "org.gimp.GIMP", while an id such as
  // "org.example.my-app" keeps its dash.
  const size_t dash = id.rfind('-');
  if (dash != std::string_view::npos && dash >= 1 && allDigits(id.substr(dash + 1)))
    id = id.substr(0, dash);
  // An id with characters outside letters, digits, ".", "_" and "-", such as a systemd escape with
  // its backslash, is refused, not decoded.
  if (!isAppIdText(id)) return std::nullopt;
  return std::string(id);
}

std::optional<DesktopEntry> LinuxPrograms::parseDesktopEntry(
    std::string_view text, const ProgramEnvironment& environment) {
  std::map<std::string, std::string> keys;
  bool inGroup = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with("[")) {
      // Each header switches the group on or off, so the Exec and Name of a "[Desktop Action ...]"
      // group cannot replace those of the program.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup || line.starts_with("#")) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    // emplace keeps the first value of a repeated key. Translated names are stored with their
    // brackets, as "Name[de]", which is the form localized() looks up.
    keys.emplace(std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1))));
  }
  const auto is = [&](const char* key, const char* value) {
    auto it = keys.find(key);
    return it != keys.end() && it->second == value;
  };
  // An entry without a Type is accepted; one with another type, such as Link, is not a program.
  if (keys.count("Type") && !is("Type", "Application")) return std::nullopt;
  if (is("NoDisplay", "true") || is("Hidden", "true")) return std::nullopt;
  auto exec = nonEmpty(keys, "Exec");
  auto name = localized(keys, environment);
  if (!exec || !name || name->empty()) return std::nullopt;
  return DesktopEntry{
      .name = *name,
      .exec = *exec,
      .icon = keys.count("Icon") ? keys["Icon"] : "",
      .flatpak = keys.count("X-Flatpak") ? keys["X-Flatpak"] : "",
      .snapInstance = keys.count("X-SnapInstanceName") ? keys["X-SnapInstanceName"] : ""};
}

// The packaging fields come first because the Exec of a packaged program may name only a launcher.
// The command line is read when both are empty, and an entry whose program cannot be determined
// gets no key, which keeps it out of list().
std::optional<std::string> LinuxPrograms::_keyOf(const DesktopEntry& entry) const {
  if (!entry.flatpak.empty()) return "flatpak:" + entry.flatpak;
  if (!entry.snapInstance.empty())
    return "snap:" + entry.snapInstance.substr(0, entry.snapInstance.find('_'));
  const std::vector<std::string> args = splitExec(entry.exec);
  size_t i = 0;
  // Steps over an env wrapper and its assignments, so "env LANG=C /usr/bin/app" is keyed by
  // /usr/bin/app. An argument starting with "/" ends the skipping even if it contains "=", since
  // it is a path.
  if (i < args.size() && (args[i] == "env" || args[i].ends_with("/env"))) {
    ++i;
    while (i < args.size() && args[i].find('=') != std::string::npos && !args[i].starts_with("/"))
      ++i;
  }
  if (i >= args.size()) return std::nullopt;
  const std::string& program = args[i];
  if (program == "flatpak" || program.ends_with("/flatpak")) {
    // The first argument that is neither an option nor "run" is taken as the id: "flatpak run
    // --branch=stable org.gimp.GIMP" gives "flatpak:org.gimp.GIMP".
    for (size_t j = i + 1; j < args.size(); ++j) {
      if (!args[j].starts_with("-") && args[j] != "run") return "flatpak:" + args[j];
    }
    return std::nullopt;
  }
  if (program.starts_with("/snap/bin/")) {
    // A snap command may carry the app's name after a dot; "/snap/bin/foo.bar" gives "snap:foo",
    // so all commands of one snap share a key.
    const std::string rest = program.substr(10);
    return "snap:" + rest.substr(0, rest.find('.'));
  }
  auto found = _which(program);
  if (!found) return std::nullopt;
  return _real(*found);
}

// Recognises session services, shells and helpers. The directory test uses the whole path, the
// other two the file name: kNames needs an exact match, so "bash" matches and "bashtop" does not,
// while kPrefixes covers families such as "gvfsd-http".
bool LinuxPrograms::_plumbing(std::string_view executable) {
  static const std::set<std::string_view> kNames = {"systemd",
                                                    "dbus-daemon",
                                                    "dbus-broker",
                                                    "dbus-broker-launch",
                                                    "pipewire",
                                                    "pipewire-pulse",
                                                    "wireplumber",
                                                    "pulseaudio",
                                                    "gnome-shell",
                                                    "gnome-session-binary",
                                                    "Xwayland",
                                                    "Xorg",
                                                    "plasmashell",
                                                    "kwin_wayland",
                                                    "kwin_x11",
                                                    "ksmserver",
                                                    "kded5",
                                                    "kded6",
                                                    "bash",
                                                    "sh",
                                                    "zsh",
                                                    "fish",
                                                    "dash",
                                                    "sudo",
                                                    "ssh-agent",
                                                    "gpg-agent",
                                                    "flatpak-portal",
                                                    "flatpak-session-helper",
                                                    "bwrap",
                                                    "snapd",
                                                    "ibus-daemon",
                                                    "fcitx5",
                                                    "tracker-miner-fs-3",
                                                    "gvfsd"};
  static const char* const kPrefixes[] = {"gsd-",       "xdg-",  "at-spi",         "gvfs",
                                          "evolution-", "ibus-", "kactivitymanage"};
  for (const char* dir :
       {"/usr/libexec/", "/usr/lib/systemd/", "/lib/systemd/", "/usr/lib/quelvovpn/"}) {
    if (executable.starts_with(dir)) return true;
  }
  const std::string_view last = lastPart(executable);
  if (kNames.count(last)) return true;
  return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                     [&](const char* p) { return last.starts_with(p); });
}

Task<std::vector<InstalledAppInfo>> LinuxPrograms::list() {
  std::vector<InstalledAppInfo> out;
  // Two separate filters: `ids` lets the earlier data directory win for one desktop file id, and
  // `keys` keeps one row for each program even when different files start it.
  std::set<std::string> ids, keys;
  for (const std::string& dir : _dataDirs()) {
    const std::string apps = dir + "/applications";
    for (const std::string& file : _desktopFiles(apps)) {
      std::string id = file.substr(apps.size() + 1);
      // A file in a subfolder gets its id with dashes, so "kde/app.desktop" and "kde-app.desktop"
      // count as the same entry.
      std::replace(id.begin(), id.end(), '/', '-');
      // Recorded before reading: a hidden or broken entry masks the same id further on.
      if (!ids.insert(id).second) continue;
      const std::optional<std::string> text = _readCapped(file, kDesktopFileMaxBytes);
      if (!text) continue;
      const std::optional<DesktopEntry> entry = parseDesktopEntry(*text, environment);
      if (!entry) continue;
      const std::optional<std::string> key = _keyOf(*entry);
      // The first entry with a key supplies both the name and the icon; later entries for the same
      // program add neither.
      if (!key || !keys.insert(*key).second) continue;
      out.push_back({*key, entry->name, false});
      if (!entry->icon.empty()) iconNames[*key] = entry->icon;
    }
  }
  // Running programs come after the desktop entries, so one that has an entry keeps that entry's
  // name, and only programs without one are added from here.
  for (InstalledAppInfo& running : _running()) {
    if (keys.insert(running.packageName).second) out.push_back(std::move(running));
  }
  sortProgramsByName(out);
  kLinuxProgramsLog.debug("{} programs", out.size());
  co_return out;
}

Task<std::optional<std::string>> LinuxPrograms::icon(const std::string& key) {
  // A search that found no icon is remembered too, so each key is looked up once in the lifetime
  // of this instance.
  if (auto it = iconResults.find(key); it != iconResults.end()) return it->second;
  Task<std::optional<std::string>> result = readyTask(_findIcon(key));
  iconResults.emplace(key, result);
  return result;
}

Task<std::vector<InstalledAppInfo>> AndroidInstalledApps::getLaunchableApps(bool) {
  if (!AppRoutePresetStore::_linuxApp()) co_return std::vector<InstalledAppInfo>{};
  try {
    auto listed = LinuxPrograms::instance().list();
    co_return co_await listed;
  } catch (const std::exception& e) {
    // A failed listing is logged and shown as an empty list, so the caller cannot tell it from a
    // desktop without programs.
    kLinuxProgramsLog.debug("program list failed: {}", e.what());
  }
  co_return std::vector<InstalledAppInfo>{};
}

Task<std::optional<std::string>> AndroidInstalledApps::getAppIcon(std::string key) {
  if (!AppRoutePresetStore::_linuxApp()) return readyTask(std::optional<std::string>());
  return LinuxPrograms::instance().icon(key);
}

// Adds the Android Auto row once. A list that already has it comes back in its given order;
// sorting happens only after the row was added.
std::vector<InstalledAppInfo> AndroidInstalledApps::ensureSystemProjectionApps(
    std::vector<InstalledAppInfo> list) {
  const bool present = std::any_of(list.begin(), list.end(), [](const InstalledAppInfo& a) {
    return a.packageName == kAndroidAutoPackage;
  });
  if (present) return list;
  list.push_back({kAndroidAutoPackage, "Android Auto", false});
  sortProgramsByName(list);
  return list;
}

}  // namespace quelvo
