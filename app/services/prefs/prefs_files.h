#pragma once
// The file side of the preferences store: names, decoding, the temporary-file write, backups,
// the sweep of leftovers and the pruning of corrupt copies. Synchronous; the store sequences
// these steps on the event loop.

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo::prefs_files {

// The UI toolkit's own Linux preferences backend uses this name and key prefix; keeping them
// means values stored by earlier versions are read.
inline constexpr std::string_view kFileName = "shared_preferences.json";
inline constexpr std::string_view kKeyPrefix = "flutter.";
inline constexpr std::string_view kBackupSuffix = ".bak";
inline constexpr std::string_view kPreviousBackupSuffix = ".bak.prev";
inline constexpr std::string_view kCorruptInfix = ".corrupt-";
inline constexpr size_t kCorruptCopiesKept = 5;

// Full prefixed key -> value, in insertion order (file order first, new keys appended).
using PrefsMap = nlohmann::ordered_json;
using WallTime = std::chrono::system_clock::time_point;

// An empty text gives none; otherwise the entries with a non-null value. Throws
// PrefsFormatError (not UTF-8, not JSON, nested deeper than kJsonMaxDepth, text after a NUL) or
// PrefsNotAnObjectError.
std::optional<PrefsMap> decode(std::string_view text);
// Compact JSON; text that is not UTF-8 is written with replacement characters rather than
// failing every write from then on.
std::string encode(const PrefsMap& values);

// Every byte of a file; throws PrefsFileError.
std::string readAll(const std::string& path);
bool exists(const std::string& path);  // also true for a dangling link

// The main file in dir; a symbolic link is followed to its target.
std::string resolveMainFile(const std::string& dir);

struct GoodBackup {
  PrefsMap values;
  std::string text;
  std::string path;
};
// ".bak", then ".bak.prev": the first that decodes to a non-empty object.
std::optional<GoodBackup> goodBackup(const std::string& dir);
bool isGoodBackup(const std::string& path);

// "<target>.<pid>-<microseconds>-<counter>.tmp"; the counter is incremented.
std::string temporaryPath(const std::string& target, WallTime now, uint64_t& counter);
// Creates the target's folder (0700) when missing, then writes text to tempPath (a new file,
// 0600), flushed to the device and closed. On failure the temporary file is gone and
// PrefsFileError is thrown.
void writeTemporary(const std::string& target, const std::string& tempPath, std::string_view text);
// rename(2); throws PrefsFileError.
void renameFile(const std::string& from, const std::string& to);
void removeQuietly(const std::string& path);

// The UTC time as YYYYMMDDhhmmss.
std::string stamp(WallTime now);

// Deletes "<file name>.*.tmp" plain files older than maxAge; stops at the first error.
void sweepTemporaries(const std::string& dir, WallTime now, std::chrono::seconds maxAge);
// Keeps the kCorruptCopiesKept newest "<file name>.corrupt-*" plain files.
void pruneCorrupt(const std::string& dir);
// Renames the file to "<file>.corrupt-<stamp>" in its own folder; gives the new path.
std::string moveAside(const std::string& file, WallTime now);

}  // namespace quelvo::prefs_files
