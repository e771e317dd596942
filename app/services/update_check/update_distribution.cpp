/*
 * Supplies the release and mirror addresses, and splits addresses into parts that can be compared.
 * The environment is read once, the first time current() runs without an override, and later
 * changes to the variable have no effect. An override is looked up first on each call, and lifting
 * it brings those values back.
 */
#include "services/update_check/update_distribution.h"

#include <glib.h>

#include <cstdlib>
#include <vector>

#include "localization/ascii_trim.h"
#include "services/my_api/endpoint_config.h"

namespace quelvo {

namespace {
constexpr const char* kBasesVariable = "QUELVO_UPDATE_BASES";
constexpr const char* kReleaseBase = "https://releases.quelvovpn.com";
constexpr const char* kMirrorBase = "https://quelvovpn.net";
constexpr const char* kMirrorDomain = "quelvovpn.net";

UpdateDistribution fromEnvironment() {
  UpdateDistribution d{kReleaseBase, kMirrorBase, kMirrorDomain};
  const char* value = std::getenv(kBasesVariable);
  if (!value || !*value) return d;
  std::vector<std::string> parts;
  std::string text = value;
  // An empty part keeps its place and its default: a value starting with a comma changes the
  // mirror and leaves the release base built in.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(withoutTrailingSlashes(trimAscii(text.substr(start, end - start), " ")));
    start = end + 1;
  }
  if (parts.size() >= 1 && !parts[0].empty()) d.releaseBase = parts[0];
  if (parts.size() >= 2 && !parts[1].empty()) {
    d.mirrorBase = parts[1];
    // The domain follows the new mirror, port included; if the mirror base doesn't parse, the
    // built-in domain stays.
    if (auto a = parseAddress(d.mirrorBase)) d.mirrorDomain = a->authority;
  }
  return d;
}

std::optional<UpdateDistribution>& updateDistributionOverridden() {
  static std::optional<UpdateDistribution> values;
  return values;
}
}  // namespace

const UpdateDistribution& UpdateDistribution::current() {
  // This reference leads into the override slot, so don't hold it across an overrideForTest call.
  if (updateDistributionOverridden()) return *updateDistributionOverridden();
  static const UpdateDistribution values = fromEnvironment();
  return values;
}

void UpdateDistribution::overrideForTest(std::optional<UpdateDistribution> values) {
  updateDistributionOverridden() = std::move(values);
}

std::optional<AddressParts> parseAddress(const std::string& address) {
  // The path stays as written (escapes included), so a mirror address names the same file.
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr);
  if (!uri) return std::nullopt;
  AddressParts parts;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (scheme) {
    gchar* lower = g_ascii_strdown(scheme, -1);
    parts.scheme = lower;
    g_free(lower);
  }
  if (host && *host) {
    gchar* lower = g_ascii_strdown(host, -1);
    parts.authority = lower;
    g_free(lower);
    // GLib reports -1 when no port is written. A written default port is kept, so a host with
    // ":443" differs from the bare host.
    if (g_uri_get_port(uri) > 0) parts.authority += ":" + std::to_string(g_uri_get_port(uri));
  }
  parts.path = g_uri_get_path(uri);
  g_uri_unref(uri);
  if (parts.authority.empty()) return std::nullopt;
  return parts;
}

}  // namespace quelvo
