#pragma once
// The programs of this desktop that per-application routing can name: the installed applications
// of the desktop entries (also the Flatpak and Snap exports) and the programs running under the
// user's account, each with its application route key, its name and, where one is found, an icon.
// The scan runs on the main loop, so it is bounded: link cycles, depth, entries and file sizes.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

// Bounds of one scan, so that a hostile or huge tree cannot hold the loop for long.
inline constexpr int kProgramScanMaxDepth = 8;
inline constexpr size_t kProgramScanMaxEntries = 20000;  // per applications tree, and of "/proc"
inline constexpr size_t kDesktopFileMaxBytes = 256 * 1024;
inline constexpr size_t kIconPngMaxBytes = 2 * 1024 * 1024;
inline constexpr size_t kIconSvgMaxBytes = 1024 * 1024;
inline constexpr int kIconSvgPixels = 96;

struct InstalledAppInfo {
  std::string packageName;  // the application route key
  std::string label;
  bool isSystemApp = false;  // always false on this desktop
  bool operator==(const InstalledAppInfo&) const = default;
  std::string toString() const;
};

// What a desktop entry yields.
struct DesktopEntry {
  std::string name;  // localized
  std::string exec;
  std::string icon;
  std::string flatpak;       // "X-Flatpak"
  std::string snapInstance;  // "X-SnapInstanceName"
  bool operator==(const DesktopEntry&) const = default;
};

using ProgramEnvironment = std::map<std::string, std::string>;

class LinuxPrograms {
 public:
  // Created at its first use, with the environment of that moment.
  static LinuxPrograms& instance();
  // A fresh instance over a fixture tree standing for "/" (root "" is the real file system).
  static void resetForTest(ProgramEnvironment environment, std::string root);
  static void resetForTest();

  LinuxPrograms(ProgramEnvironment environment, std::string root);

  // One entry per key, sorted by lower-cased name; never fails.
  Task<std::vector<InstalledAppInfo>> list();
  // PNG bytes for the key, or none; searched once per key for the life of the instance.
  Task<std::optional<std::string>> icon(const std::string& key);

  static std::vector<std::string> splitExec(std::string_view exec);
  static std::optional<std::string> snapFromCgroup(std::string_view path);
  static std::optional<std::string> flatpakFromCgroup(std::string_view path);
  // The "[Desktop Entry]" group of a desktop file's text, or nothing when it is not listed.
  static std::optional<DesktopEntry> parseDesktopEntry(std::string_view text,
                                                       const ProgramEnvironment& environment);
  static bool _plumbing(std::string_view executable);

  std::vector<std::string> _dataDirs() const;
  std::optional<std::string> _keyOf(const DesktopEntry& entry) const;
  std::vector<InstalledAppInfo> _running() const;

  ProgramEnvironment environment;
  std::map<std::string, std::string> iconNames;
  std::map<std::string, Task<std::optional<std::string>>> iconResults;

 private:
  std::optional<std::string> env(const std::string& name) const;
  std::string at(const std::string& path) const { return root_ + path; }
  // A regular file's bytes, nothing when it is not one, unreadable or longer than maxBytes.
  std::optional<std::string> _readCapped(const std::string& path, size_t maxBytes) const;
  bool _existsNotDir(const std::string& path) const;
  std::vector<std::string> _desktopFiles(const std::string& directory) const;
  std::optional<std::string> _which(const std::string& name) const;
  std::string _real(const std::string& path) const;
  std::optional<std::string> _uidOf(const std::string& pid) const;
  std::optional<std::string> _exeOf(const std::string& pid) const;
  std::optional<std::string> _findIcon(const std::string& key) const;
  std::optional<std::string> _iconFile(const std::string& name, const std::string& extension) const;

  std::string root_;
};

// The platform-neutral front of the program list: this desktop's programs while programs are
// routed here (all runs but the toolkit's tests), else nothing.
class AndroidInstalledApps {
 public:
  static Task<std::vector<InstalledAppInfo>> getLaunchableApps(bool includeSystemApps = false);
  static Task<std::optional<std::string>> getAppIcon(std::string key);
  static std::vector<InstalledAppInfo> ensureSystemProjectionApps(
      std::vector<InstalledAppInfo> list);
};

inline constexpr const char* kAndroidAutoPackage = "com.google.android.projection.gearhead";

// Sorts by lower-cased name, as the program list does.
void sortProgramsByName(std::vector<InstalledAppInfo>& list);

}  // namespace quelvo
