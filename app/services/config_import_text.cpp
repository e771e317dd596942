/*
 * Extracts from a protocol file the text another VPN client can take, and tells whether a text is
 * a single share link. The first function filters by kind, then by size and encoding, and trims
 * what is left. The second accepts any text and checks it afresh without trimming, so a blank at
 * either end makes it refuse. No state is kept, and every refusal is an empty optional that
 * carries no reason.
 */
#include "services/config_import_text.h"

#include <glib.h>

#include <algorithm>
#include <array>

#include "models/lenient_text.h"

namespace quelvo {
namespace {

constexpr std::array<std::string_view, 7> kCopyableKinds{
    "client_url_txt", "client_key_txt", "peer1_conf", "client_conf",
    "client_ovpn",    "openvpn_log",    "return_txt"};
constexpr std::array<std::string_view, 6> kShareSchemes{"ss",     "vless", "vmess",
                                                        "trojan", "hy2",   "hysteria2"};

// Unicode white space: the separators, the ASCII controls that space, NEL and the BOM.
bool isWhiteSpace(gunichar c) { return g_unichar_isspace(c) || c == 0x85 || c == 0xFEFF; }

// The text without white space at both ends; `text` is valid UTF-8.
std::string_view trimmed(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && isWhiteSpace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    // Steps back by a whole character, because a blank such as U+3000 takes three bytes in UTF-8.
    const char* previous = g_utf8_find_prev_char(begin, end);
    if (previous == nullptr || !isWhiteSpace(g_utf8_get_char(previous))) break;
    end = previous;
  }
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

}  // namespace

std::optional<std::string> configImportText(const ProtocolArtifact& artifact) {
  if (std::find(kCopyableKinds.begin(), kCopyableKinds.end(), artifact.kind) ==
      kCopyableKinds.end())
    return std::nullopt;
  const std::optional<std::string> bytes = artifact.verifiedBytes();
  // The limit applies before trimming, so blanks at the ends count towards it; exactly 65,536
  // bytes still pass.
  if (!bytes || bytes->size() > kConfigImportMaxBytes) return std::nullopt;
  if (!g_utf8_validate_len(bytes->data(), bytes->size(), nullptr)) return std::nullopt;
  const std::string_view text = trimmed(*bytes);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> configImportUri(std::string_view text) {
  // Has to come before the walk below, which steps by each character's lead byte. It also refuses
  // embedded NUL bytes, so the C string parsed later holds the whole text.
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::nullopt;
  size_t characters = 0;
  for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at)) {
    const gunichar c = g_utf8_get_char(at);
    if (++characters > kConfigImportMaxChars) return std::nullopt;
    if (c <= 0x1F || c == 0x7F || isWhiteSpace(c)) return std::nullopt;
  }
  if (characters == 0) return std::nullopt;
  const std::string link(text);
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri);
  const std::string lower = lowerAscii(scheme ? scheme : "");
  g_uri_unref(uri);
  if (std::find(kShareSchemes.begin(), kShareSchemes.end(), lower) == kShareSchemes.end())
    return std::nullopt;
  // The parser also accepts a scheme with no authority, such as "ss:abc", so the slashes are asked
  // for separately.
  if (link.find("://") == std::string::npos) return std::nullopt;
  return link;
}

}  // namespace quelvo
