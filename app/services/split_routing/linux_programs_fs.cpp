// The file system side of the program list: data directories, desktop files, the search path,
// running processes in "/proc" and icon files. Every path is logical ("/usr/share/..."); the root
// in front of it stands for "/" (empty outside tests).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <utility>

#include "services/split_routing/linux_programs.h"
#include "widgets/memory_image.h"

namespace quelvo {
namespace {

// Caps the reads of "status" and "cgroup". Files in "/proc" report a size of 0, so for them the
// limit takes effect inside the read loop of _readCapped, not at its first size check.
constexpr size_t kProcFileMaxBytes = 64 * 1024;
// The order is the preference: the first size that exists under a base directory wins, so 128x128
// comes before the larger and the smaller ones.
const char* const kPngSizes[] = {"128x128", "96x96",   "256x256", "64x64",
                                 "48x48",   "512x512", "32x32"};

// Empty pieces are dropped: "a::b" gives "a" and "b", and an empty text gives an empty list.
std::vector<std::string> splitNonEmpty(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool blankOnly(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::optional<std::string> readLink(const std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  // readlink() cuts a long target silently and adds no terminator, so a completely filled buffer
  // may be a cut path and is refused.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(n));
}

// Links in the root are resolved once here because _real compares this text with the output of
// realpath(). A root of "/" becomes "", so that putting it before "/usr" does not give "//usr". A
// root that cannot be resolved keeps its text, less trailing slashes.
std::string canonicalRoot(std::string root) {
  if (root.empty()) return root;
  if (char* real = ::realpath(root.c_str(), nullptr)) {
    root = real;
    std::free(real);
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root == "/" ? std::string() : root;
}

// One directory tree, links followed, each directory once, within the depth and entry caps.
struct TreeWalk {
  // Held by reference, so the string must outlive the walk; _desktopFiles passes the member root_.
  const std::string& root;
  std::set<std::pair<dev_t, ino_t>> seen;
  // Shared by the whole recursion, not per directory. Once it reaches 0, the remaining directories
  // are opened but nothing is read from them.
  size_t budget = kProgramScanMaxEntries;
  std::vector<std::string> files;

  void walk(const std::string& logical, int depth) {
    struct stat st {};
    if (::stat((root + logical).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // Device and inode identify the directory whatever path led to it, so of two links to one
    // directory only the first one walked contributes files.
    if (!seen.insert({st.st_dev, st.st_ino}).second) return;  // a link back up the tree
    DIR* dir = ::opendir((root + logical).c_str());
    if (!dir) return;
    // Subdirectories are collected first and walked after closedir(), so only one directory handle
    // is open at a time, however deep the tree is.
    std::vector<std::string> subdirs;
    while (budget > 0) {
      const dirent* e = ::readdir(dir);
      if (!e) break;
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      // Spent before the stat() below, so dangling links and files of other kinds count against
      // the cap as well.
      --budget;
      const std::string child = logical + "/" + name;
      struct stat cs {};
      if (::stat((root + child).c_str(), &cs) != 0) continue;
      if (S_ISDIR(cs.st_mode)) {
        // The starting directory has depth 0, so directories at depth 8 are still read, but
        // nothing beneath them is.
        if (depth < kProgramScanMaxDepth) subdirs.push_back(child);
      } else if (S_ISREG(cs.st_mode) && child.ends_with(".desktop")) {
        files.push_back(child);
      }
    }
    ::closedir(dir);
    for (const std::string& sub : subdirs) walk(sub, depth + 1);
  }
};

}  // namespace

LinuxPrograms::LinuxPrograms(ProgramEnvironment e, std::string root)
    : environment(std::move(e)), root_(canonicalRoot(std::move(root))) {}

std::optional<std::string> LinuxPrograms::_readCapped(const std::string& path,
                                                      size_t maxBytes) const {
  // Checked before opening: opening a FIFO for reading would wait for a writer.
  struct stat st {};
  if (::stat(at(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<size_t>(st.st_size) > maxBytes) return std::nullopt;
  // O_NONBLOCK keeps the open from waiting if the path became a FIFO after the check above; the
  // fstat() below then tests the file that was really opened.
  const int fd = ::open(at(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[16384];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        return std::nullopt;
      }
      if (n == 0) break;
      out.append(buffer, static_cast<size_t>(n));
      if (out.size() > maxBytes) {  // grew while being read ("/proc" files say 0)
        ::close(fd);
        return std::nullopt;
      }
    }
  } else {
    ::close(fd);
    return std::nullopt;
  }
  ::close(fd);
  return out;
}

// stat() follows links, so a link to a file counts as existing and a dangling link does not.
bool LinuxPrograms::_existsNotDir(const std::string& path) const {
  struct stat st {};
  return ::stat(at(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The order is the search priority: the user's directories, the system ones, then the Flatpak and
// Snap exports. With HOME "/home/u", no XDG_DATA_HOME and XDG_DATA_DIRS "/usr/share", the result
// is "/home/u/.local/share", the same path with "/flatpak/exports/share", "/usr/share",
// "/var/lib/flatpak/exports/share" and "/var/lib/snapd/desktop".
std::vector<std::string> LinuxPrograms::_dataDirs() const {
  const std::string home = env("HOME").value_or("");
  std::string user;
  if (auto x = env("XDG_DATA_HOME")) {
    user = *x;
  } else if (!home.empty()) {
    user = home + "/.local/share";
  }
  std::vector<std::string> system;
  if (auto dirs = env("XDG_DATA_DIRS")) {
    for (std::string& part : splitNonEmpty(*dirs, ':'))
      if (!blankOnly(part)) system.push_back(std::move(part));
  }
  // Covers an unset variable and also one that holds nothing but separators and blanks, such as ":
  // :".
  if (system.empty()) system = {"/usr/local/share", "/usr/share"};
  std::vector<std::string> all;
  if (!user.empty()) all = {user, user + "/flatpak/exports/share"};
  all.insert(all.end(), system.begin(), system.end());
  all.push_back("/var/lib/flatpak/exports/share");
  all.push_back("/var/lib/snapd/desktop");
  // A directory named twice keeps its first and higher place. The comparison is textual, so
  // "/usr/share" and "/usr/share/" count as two.
  std::vector<std::string> out;
  for (std::string& d : all)
    if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(std::move(d));
  return out;
}

std::vector<std::string> LinuxPrograms::_desktopFiles(const std::string& directory) const {
  TreeWalk walk{root_};
  walk.walk(directory, 0);
  // readdir() gives no defined order; sorting by path makes the result the same from run to run.
  std::sort(walk.files.begin(), walk.files.end());
  return std::move(walk.files);
}

// Gives the logical path as found, with links unresolved; _real does the resolving. An absolute
// name is only checked for existence and never looked up in PATH.
std::optional<std::string> LinuxPrograms::_which(const std::string& name) const {
  if (name.starts_with("/")) {
    if (_existsNotDir(name)) return name;
    return std::nullopt;
  }
  const std::string path =
      env("PATH").value_or("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
  for (const std::string& dir : splitNonEmpty(path, ':')) {
    const std::string candidate = dir + "/" + name;
    if (_existsNotDir(candidate)) return candidate;
  }
  return std::nullopt;
}

// Falls back to the path it was given whenever it cannot resolve it, so callers always get a
// usable text.
std::string LinuxPrograms::_real(const std::string& path) const {
  char* real = ::realpath(at(path).c_str(), nullptr);
  if (!real) return path;
  std::string resolved = real;
  std::free(real);
  // With root "/tmp/fx", a result of "/tmp/fx/usr/bin/b" becomes "/usr/bin/b". "/tmp/fx2/b" shares
  // the prefix but has no slash after it, so the original path is returned.
  if (root_.empty()) return resolved;
  // Under a fixture root the answer must stay inside it.
  if (resolved.size() > root_.size() && resolved.starts_with(root_) &&
      resolved[root_.size()] == '/')
    return resolved.substr(root_.size());
  return path;
}

// The line lists the real, effective, saved and file system ids in that order; the first, the real
// one, is returned as text. "Uid:\t1000\t1000" gives "1000". A process that has ended in the
// meantime gives nothing.
std::optional<std::string> LinuxPrograms::_uidOf(const std::string& pid) const {
  const auto status = _readCapped("/proc/" + pid + "/status", kProcFileMaxBytes);
  if (!status) return std::nullopt;
  size_t start = 0;
  while (start < status->size()) {
    size_t end = status->find('\n', start);
    if (end == std::string::npos) end = status->size();
    const std::string line = status->substr(start, end - start);
    start = end + 1;
    if (!line.starts_with("Uid:")) continue;
    const size_t a = line.find_first_not_of(" \t", 4);
    if (a == std::string::npos) return std::nullopt;
    const size_t b = line.find_first_of(" \t", a);
    return line.substr(a, b == std::string::npos ? std::string::npos : b - a);
  }
  return std::nullopt;
}

std::optional<std::string> LinuxPrograms::_exeOf(const std::string& pid) const {
  auto exe = readLink(at("/proc/" + pid + "/exe"));
  if (!exe) return std::nullopt;
  // The kernel adds this mark when the file of a running program was removed or replaced, for
  // example by an upgrade. Without stripping it, the key would no longer match the program's path.
  const std::string deleted = " (deleted)";
  for (size_t at = exe->find(deleted); at != std::string::npos; at = exe->find(deleted))
    exe->erase(at, deleted.size());
  return exe;
}

std::vector<InstalledAppInfo> LinuxPrograms::_running() const {
  std::string ownPid = std::to_string(::getpid());
  // The link is preferred to getpid() because under a fixture root "/proc" describes other
  // processes than the real ones. Only the part after the last slash is kept.
  if (auto self = readLink(at("/proc/self"))) {
    const size_t slash = self->rfind('/');
    ownPid = slash == std::string::npos ? *self : self->substr(slash + 1);
  }
  // If the own user id cannot be read, the user filter in the loop below is off. If it can, a
  // process whose id is unreadable compares as different and is skipped.
  const std::optional<std::string> ownUid = _uidOf("self");
  const std::optional<std::string> ownExe = _exeOf(ownPid);

  std::vector<std::string> pids;
  if (DIR* dir = ::opendir(at("/proc").c_str())) {
    while (pids.size() < kProgramScanMaxEntries) {
      const dirent* e = ::readdir(dir);
      if (!e) break;
      const std::string name = e->d_name;
      // Keeps only the process directories; names such as "self" or "sys" contain other
      // characters.
      if (name.empty() || name.size() > 10 ||
          !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      pids.push_back(name);
    }
    ::closedir(dir);
  }
  // The order of first processes: oldest process ids first.
  std::sort(pids.begin(), pids.end(), [](const std::string& a, const std::string& b) {
    // For digits without leading zeros, length and then text order equals numeric order: "9" comes
    // before "10".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });

  std::vector<InstalledAppInfo> out;
  std::set<std::string> keys;
  for (const std::string& pid : pids) {
    if (pid == ownPid) continue;
    if (ownUid && _uidOf(pid) != ownUid) continue;
    const std::optional<std::string> exe = _exeOf(pid);
    // Other processes started from this program's own executable are left out too, not just the
    // own process id.
    if (!exe || exe == ownExe) continue;
    std::string cgroup;
    if (auto text = _readCapped("/proc/" + pid + "/cgroup", kProcFileMaxBytes)) {
      for (const std::string& line : splitNonEmpty(*text, '\n')) {
        // "0::" marks the line of the unified cgroup hierarchy (version 2). If there is none, the
        // cgroup stays empty.
        if (line.starts_with("0::")) {
          cgroup = line.substr(3);
          break;
        }
      }
    }
    const auto flatpak = flatpakFromCgroup(cgroup);
    const auto snap = flatpak ? std::nullopt : snapFromCgroup(cgroup);
    // The plumbing test applies to plain executables only; a process recognised as Flatpak or Snap
    // is listed whatever its executable is.
    if (!flatpak && !snap && _plumbing(*exe)) continue;
    std::string key = flatpak ? "flatpak:" + *flatpak : snap ? "snap:" + *snap : *exe;
    // Many processes can share one key; the first in process id order makes the entry and the
    // later ones are dropped.
    if (!keys.insert(key).second) continue;
    std::string name = flatpak ? *flatpak : snap ? *snap : exe->substr(exe->rfind('/') + 1);
    out.push_back({std::move(key), std::move(name), false});
  }
  return out;
}

// The base directory outranks the size: a 32x32 icon in the user's "~/.icons" is taken before a
// 128x128 one in "/usr/share/icons". The pixmaps directories come last.
std::optional<std::string> LinuxPrograms::_iconFile(const std::string& name,
                                                    const std::string& extension) const {
  if (name.starts_with("/")) {
    // An absolute name must already end in the wanted extension, so "/opt/a/logo.svg" yields
    // nothing when a PNG is asked for and is found by the SVG lookup.
    if (name.ends_with(extension) && _existsNotDir(name)) return name;
    return std::nullopt;
  }
  std::vector<std::string> bases;
  const std::string home = env("HOME").value_or("");
  if (!home.empty()) bases.push_back(home + "/.icons");
  for (const std::string& dir : _dataDirs()) bases.push_back(dir + "/icons");
  for (const std::string& base : bases) {
    if (extension == ".svg") {
      const std::string path = base + "/hicolor/scalable/apps/" + name + ".svg";
      if (_existsNotDir(path)) return path;
      continue;
    }
    for (const char* size : kPngSizes) {
      const std::string path = base + "/hicolor/" + size + "/apps/" + name + extension;
      if (_existsNotDir(path)) return path;
    }
  }
  for (const char* dir : {"/usr/share/pixmaps", "/usr/local/share/pixmaps"}) {
    const std::string path = std::string(dir) + "/" + name + extension;
    if (_existsNotDir(path)) return path;
  }
  return std::nullopt;
}

// Works only for keys already present in iconNames; any other key, or one with an empty icon name,
// has no icon.
std::optional<std::string> LinuxPrograms::_findIcon(const std::string& key) const {
  auto named = iconNames.find(key);
  if (named == iconNames.end() || named->second.empty()) return std::nullopt;
  if (auto png = _iconFile(named->second, ".png")) {
    auto bytes = _readCapped(*png, kIconPngMaxBytes);
    // An empty, unreadable or oversized PNG does not end the search; the SVG is tried next.
    if (bytes && !bytes->empty()) return bytes;
  }
  if (auto svg = _iconFile(named->second, ".svg")) {
    // Rasterised here with the librsvg the toolkit links, rather than by an outside program.
    if (auto bytes = _readCapped(*svg, kIconSvgMaxBytes))
      return svgToPng(*bytes, kIconSvgPixels, kIconSvgPixels);
  }
  return std::nullopt;
}

}  // namespace quelvo
