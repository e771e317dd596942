/*
 * Does the blocking file work under the preferences store: parsing and writing the JSON text,
 * finding the real main file, and looking after backups, temporary files and corrupt copies. A
 * save is made of separate steps: temporaryPath() names a file beside the target, writeTemporary()
 * fills and flushes it, and renameFile() puts it in place. Readers and writers report failures as
 * PrefsFileError, while the backup checks and clean-up steps turn errors into a plain result or
 * stop early. The cleaners recognise files by name alone, so the naming functions and their
 * patterns must change together.
 */
#include "services/prefs/prefs_files.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "foundation/json_util.h"
#include "services/prefs/prefs_errors.h"
#include "utils/clock_text.h"

namespace quelvo::prefs_files {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
  throw PrefsFileError(what + " failed, path = '" + path + "' (OS Error: " + std::strerror(err) +
                       ", errno = " + std::to_string(err) + ")");
}

std::string prefsFilesFolderOf(const std::string& path) {
  return fs::path(path).parent_path().string();
}

void createFolders(const std::string& dir) {
  // A path without a folder part has nothing to create.
  if (dir.empty()) return;
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) fail("Creation of directory", dir, errno);
}

}  // namespace

std::optional<PrefsMap> decode(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // With an explicit length GLib also rejects embedded NUL bytes, so such text fails here and
  // never reaches the parser.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    throw PrefsFormatError("Unexpected extension byte or invalid UTF-8");
  }
  // Bounded: anything on the device may have written the file, and the store copies the values
  // recursively on every save. Stored values never nest, so a deep file is simply unreadable.
  std::string error;
  PrefsMap doc = parseOrderedJsonBounded(text, &error);
  if (doc.is_discarded()) throw PrefsFormatError(error);
  if (!doc.is_object()) throw PrefsNotAnObjectError();
  PrefsMap out = PrefsMap::object();
  for (auto& [key, value] : doc.items()) {
    // {"a":1,"b":null} gives {"a":1}. An object holding only nulls gives an empty map, not none,
    // which is why the backup checks test for both.
    if (!value.is_null()) out[key] = std::move(value);
  }
  return out;
}

std::string encode(const PrefsMap& values) {
  return values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string readAll(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("Cannot open file", path, errno);
  std::string out;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close(), which may overwrite errno.
      const int err = errno;
      ::close(fd);
      fail("Cannot read file", path, err);
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string resolveMainFile(const std::string& dir) {
  const std::string main = dir + "/" + std::string(kFileName);
  std::error_code ec;
  // If the link check itself fails, the path counts as an ordinary file and is returned unchanged.
  if (!fs::is_symlink(main, ec)) return main;
  auto resolved = fs::canonical(main, ec);
  if (!ec) return resolved.string();
  // A dangling link: write where it points, so that the link is kept.
  auto target = fs::read_symlink(main, ec);
  if (ec) return main;
  // A relative link target counts from the folder holding the link, not from the working
  // directory.
  if (target.is_relative()) target = fs::path(dir) / target;
  // canonical() needs an existing file; this form resolves the part of the path that exists and
  // only normalises the rest.
  return fs::weakly_canonical(target, ec).string();
}

bool isGoodBackup(const std::string& path) {
  try {
    if (!exists(path)) return false;
    auto map = decode(readAll(path));
    // An empty object decodes without error but holds nothing worth restoring, so it does not
    // count as good.
    return map && !map->empty();
  } catch (...) {
    return false;
  }
}

std::optional<GoodBackup> goodBackup(const std::string& dir) {
  for (auto suffix : {kBackupSuffix, kPreviousBackupSuffix}) {
    const std::string path = dir + "/" + std::string(kFileName) + std::string(suffix);
    try {
      if (!exists(path)) continue;
      std::string text = readAll(path);
      auto map = decode(text);
      // The text is handed over beside the parsed values, so the caller has the backup's exact
      // bytes without reading it again.
      if (map && !map->empty()) return GoodBackup{std::move(*map), std::move(text), path};
    } catch (...) {
      // Not good; the next candidate is tried.
    }
  }
  return std::nullopt;
}

std::string temporaryPath(const std::string& target, WallTime now, uint64_t& counter) {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  // The temporary file shares the target's folder, so the later rename stays a plain replacement
  // within one directory. The counter separates names made in the same microsecond: target "p",
  // process 41, time 1000000 and counter 0 give "p.41-1000000-0.tmp", then "p.41-1000000-1.tmp".
  return target + "." + std::to_string(getpid()) + "-" + std::to_string(micros) + "-" +
         std::to_string(counter++) + ".tmp";
}

void writeTemporary(const std::string& target, const std::string& tempPath, std::string_view text) {
  createFolders(prefsFilesFolderOf(target));
  // Private from the first byte: the file never exists with wider rights. The name is new, so
  // O_EXCL: never write through something that was already there.
  const int fd =
      ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fail("Cannot open file", tempPath, errno);
  auto abandon = [&](const char* what) {
    // Read first, because close() and unlink() may change errno and the message would then give
    // the wrong reason.
    const int err = errno;
    ::close(fd);
    ::unlink(tempPath.c_str());
    fail(what, tempPath, err);
  };
  // The mode given to open() is reduced by the process's umask; this sets exactly 0600 whatever
  // the umask is.
  if (::fchmod(fd, 0600) != 0) abandon("Setting the mode of the file");
  size_t done = 0;
  // write() may take only part of the text, so each round continues from the bytes already
  // accepted.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon("Write");
    }
    done += static_cast<size_t>(n);
  }
  // The contents must reach the device before the caller renames the file; otherwise a power loss
  // could leave the final name on incomplete data.
  if (::fsync(fd) != 0) abandon("Flush");
  // Some file systems report a write error only on close. The descriptor is not closed again,
  // since Linux releases it even when close() fails.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tempPath.c_str());
    fail("Close", tempPath, err);
  }
}

void renameFile(const std::string& from, const std::string& to) {
  // rename() replaces an existing destination in one step, so a reader sees either the old file or
  // the new one.
  if (::rename(from.c_str(), to.c_str()) != 0)
    fail("Cannot rename file to '" + to + "'", from, errno);
}

void removeQuietly(const std::string& path) { ::unlink(path.c_str()); }

std::string stamp(WallTime now) { return utcClockText(now, "%Y%m%d%H%M%S").substr(0, 14); }

void sweepTemporaries(const std::string& dir, WallTime now, std::chrono::seconds maxAge) {
  const std::string prefix = std::string(kFileName) + ".";
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Matches the names temporaryPath() makes for a target called kFileName.
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) continue;
    const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) +
                          std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    // The age limit spares a temporary file that may still be in use; one dated in the future has
    // a negative age and stays too.
    if (now - modified > maxAge) {
      if (::unlink(it->path().c_str()) != 0) return;
    }
  }
}

void pruneCorrupt(const std::string& dir) {
  const std::string prefix = std::string(kFileName) + std::string(kCorruptInfix);
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    names.push_back(name);
  }
  // A listing that broke off deletes nothing, because the newest copies can be told only from the
  // full set of names.
  if (ec) return;
  // The stamps have a fixed width, so descending text order is newest first. With seven copies,
  // indexes 5 and 6 are deleted.
  std::sort(names.begin(), names.end(), std::greater<>());
  for (size_t i = kCorruptCopiesKept; i < names.size(); ++i) {
    if (::unlink((dir + "/" + names[i]).c_str()) != 0) return;
  }
}

std::string moveAside(const std::string& file, WallTime now) {
  // Built from kFileName rather than the file's own name, which may differ for a link's target, so
  // the name fits the pattern pruneCorrupt() looks for.
  const std::string aside = prefsFilesFolderOf(file) + "/" + std::string(kFileName) +
                            std::string(kCorruptInfix) + stamp(now);
  renameFile(file, aside);
  return aside;
}

}  // namespace quelvo::prefs_files
