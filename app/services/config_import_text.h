#pragma once
// What of a protocol file can be taken to another VPN client: the text of a copyable file, and
// the share link in such a text that an outside client app may open.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "models/protocol_artifact.h"

namespace quelvo {

inline constexpr size_t kConfigImportMaxBytes = 65'536;
inline constexpr size_t kConfigImportMaxChars = 65'536;

// The verified content of a copyable kind, strict UTF-8, trimmed; none when empty or too large.
std::optional<std::string> configImportText(const ProtocolArtifact& artifact);
// The text itself when it is one share link of a known scheme, else none.
std::optional<std::string> configImportUri(std::string_view text);

}  // namespace quelvo
