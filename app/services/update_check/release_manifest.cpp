/*
 * Turns the release JSON into version lookups and strictly checked download records. File entries
 * pass two filters: a loose one that needs a key and a version text, and ReleaseFile::tryParse,
 * which also demands a size, a digest and an HTTPS address. An entry that passes just the first
 * still announces a version but offers no download. Bad entries are skipped, so one of them
 * doesn't cost the rest of the manifest.
 */
#include "services/update_check/release_manifest.h"

#include <nlohmann/json.hpp>

#include "localization/text_case.h"
#include "models/lenient_text.h"
#include "services/update_check/update_distribution.h"
#include "utils/ascii_shape.h"

namespace quelvo {

namespace {
using nlohmann::json;

// The pointer leads into the object and is valid while that object lives unchanged. A missing key
// gives null, but a key holding JSON null gives a pointer.
const json* member(const json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

bool isHttps(const std::string& address) {
  auto parts = parseAddress(address);
  return parts && parts->scheme == "https";
}

// "version_v2", or "version" when that one is absent or null.
const json* fileVersionValue(const json& entry) {
  const json* v2 = member(entry, "version_v2");
  // A version_v2 of the wrong type is still returned, so the caller rejects the entry without
  // trying "version".
  if (v2 && !v2->is_null()) return v2;
  return member(entry, "version");
}

std::optional<std::string> nonEmptyText(const json* v) {
  if (!v || !v->is_string()) return std::nullopt;
  const std::string t = trimText(v->get<std::string>());
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

std::optional<ReleaseFile> ReleaseFile::tryParse(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const json* key = member(entry, "key");
  if (!key || !key->is_string()) return std::nullopt;
  const json* version = fileVersionValue(entry);
  if (!version || !version->is_string() || version->get<std::string>().empty()) return std::nullopt;
  const json* bytes = member(entry, "bytes");
  if (!bytes || !bytes->is_number_integer()) return std::nullopt;
  // Converting an unsigned value above INT64_MAX would wrap, so it becomes -1 and fails the size
  // test below.
  const int64_t size = bytes->is_number_unsigned() && bytes->get<uint64_t>() > uint64_t(INT64_MAX)
                           ? -1
                           : bytes->get<int64_t>();
  if (size <= 0) return std::nullopt;
  const json* sha = member(entry, "sha256");
  if (!sha || !sha->is_string()) return std::nullopt;
  // Lower-cased before the test, so a digest in capitals is accepted and stored in the one form.
  std::string digest = lowerAscii(sha->get<std::string>());
  if (!isLowerHex(digest, 64)) return std::nullopt;
  const json* url = member(entry, "url");
  if (!url || !url->is_string() || !isHttps(url->get<std::string>())) return std::nullopt;

  ReleaseFile f;
  f.key = key->get<std::string>();
  f.version = trimText(version->get<std::string>());
  f.bytes = size;
  f.sha256 = std::move(digest);
  f.url = url->get<std::string>();
  const json* versioned = member(entry, "versioned_url");
  // Unlike url, a missing or non-HTTPS versioned address is dropped without rejecting the file.
  if (versioned && versioned->is_string() && isHttps(versioned->get<std::string>())) {
    f.versionedUrl = versioned->get<std::string>();
  }
  return f;
}

std::vector<std::string> ReleaseFile::urls() const {
  std::vector<std::string> out;
  if (versionedUrl) out.push_back(*versionedUrl);
  out.push_back(url);
  return out;
}

std::optional<ReleaseManifest> ReleaseManifest::tryParse(const json& value) {
  if (!value.is_object()) return std::nullopt;
  ReleaseManifest m;
  m.version = nonEmptyText(member(value, "version"));
  if (const json* files = member(value, "files"); files && files->is_array()) {
    for (const json& entry : *files) {
      if (!entry.is_object()) continue;
      const json* key = member(entry, "key");
      if (!key || !key->is_string()) continue;
      const json* v = fileVersionValue(entry);
      if (!v || !v->is_string() || v->get<std::string>().empty()) continue;
      const std::string k = key->get<std::string>();
      // Stored as written, while ReleaseFile trims its version. For a repeated key the last
      // version wins here, but files changes just when an entry parses in full.
      m.fileVersions[k] = v->get<std::string>();
      if (auto file = ReleaseFile::tryParse(entry)) m.files.insert_or_assign(k, std::move(*file));
    }
  }
  if (const json* channels = member(value, "channels"); channels && channels->is_object()) {
    for (const auto& [k, v] : channels->items()) {
      if (v.is_string() && !v.get<std::string>().empty()) m.channels[k] = v.get<std::string>();
    }
  }
  // files needs no test of its own: each key in it was put in fileVersions first.
  if (m.fileVersions.empty() && m.channels.empty() && !m.version) return std::nullopt;
  return m;
}

}  // namespace quelvo
