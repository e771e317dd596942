#pragma once
// The release manifest "release.json" and its per-file records.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

// One downloadable package: exact size, SHA-256 and its HTTPS addresses.
struct ReleaseFile {
  std::string key;
  std::string version;  // trimmed
  int64_t bytes = 0;
  std::string sha256;  // 64 lower-case hex digits
  std::string url;
  std::optional<std::string> versionedUrl;

  // Nothing unless every field holds (see the rules in the source).
  static std::optional<ReleaseFile> tryParse(const nlohmann::json& entry);
  // The versioned address (when there is one), then the plain one.
  std::vector<std::string> urls() const;
};

struct ReleaseManifest {
  std::optional<std::string> version;
  std::map<std::string, std::string> fileVersions;
  std::map<std::string, std::string> channels;
  std::map<std::string, ReleaseFile> files;

  // Nothing for a value that is not an object or holds no version of any kind.
  static std::optional<ReleaseManifest> tryParse(const nlohmann::json& value);
};

}  // namespace quelvo
