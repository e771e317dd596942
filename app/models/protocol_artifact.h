#pragma once
// The downloadable material of a service protocol (profiles, links, keys, certificates, QR images)
// as described artifacts, and the checks every artifact passes before any of its bytes is used.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/record_json.h"

namespace quelvo {

inline constexpr size_t kArtifactMaxBase64Chars = 20'971'520;
inline constexpr size_t kArtifactMaxBytes = 10'485'760;
inline constexpr size_t kBundleMaxArtifacts = 32;
inline constexpr size_t kBundleMaxBytes = 20'971'520;
inline constexpr const char* kBundleVersionMismatch = "__version_mismatch__";

struct ProtocolArtifact {
  std::string kind;
  std::string schemaVersion;
  std::string encoding;
  std::string contentBase64;
  std::string mediaType;
  std::string fileName;
  std::string sha256;
  bool legacy = false;  // made from the flat legacy form

  static ProtocolArtifact fromJson(const RecordJson& object, std::string_view bundleVersion,
                                   std::string_view fallbackKind = {});
  // None unless the kind and content are not empty and the content decodes.
  static std::optional<ProtocolArtifact> fromLegacy(std::string_view kind,
                                                    std::string_view contentBase64);
  // Stands for an entry of a bundle that is not an artifact object.
  static ProtocolArtifact invalidAt(size_t position, std::string_view bundleVersion);
  RecordJson toJson() const;

  // The bytes when every check passes, else none.
  std::optional<std::string> verifiedBytes() const;
  std::string normalizedSha256() const;
  bool hasValidChecksum() const;
  bool hasValidMediaType() const;
  bool hasSafeFileName() const;
  bool hasSupportedSchema() const;
  bool hasExpectedKindMetadata() const;
  static std::string sanitizedFileName(std::string_view name);

  bool operator==(const ProtocolArtifact&) const = default;
};

struct ProtocolArtifactBundle {
  std::string schemaVersion;
  std::vector<ProtocolArtifact> artifacts;

  // The bundle a protocol record carries, or none for the flat legacy form.
  static std::optional<ProtocolArtifactBundle> fromProtocolJson(const RecordJson& record);
  RecordJson toJson() const;

  bool hasSupportedSchema() const;
  // Supported schema, 1 to 32 artifacts that all verify, no repeated kind or file name, bounded
  // size.
  bool isValid() const;
  const ProtocolArtifact* firstByKinds(const std::vector<std::string>& kinds) const;
  std::vector<ProtocolArtifact> verifiedArtifacts() const;

  bool operator==(const ProtocolArtifactBundle&) const = default;
};

// Standard or URL-safe base64, "%"-escapes undone, padding supplied; bounded in and out.
std::optional<std::string> decodeArtifactBase64(std::string_view text);

}  // namespace quelvo
