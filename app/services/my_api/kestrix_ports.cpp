// The premium protocol's port for a service, read from the maps the port choice fills.
#include "models/lenient_text.h"
#include "services/my_api/account_api.h"

namespace quelvo {
namespace {

// A key beginning "free:" also looks at the shared key "free".
bool isFreeKey(const std::string& key) { return key.rfind("free:", 0) == 0; }

}  // namespace

bool AccountApi::isKestrixOnlyPort22(const std::string& serviceKey) {
  const std::string key = trimText(serviceKey);
  const auto& only = _kestrixOnlyPort22();
  const auto lookup = [&](const std::string& k) -> std::optional<bool> {
    const auto it = only.find(k);
    if (it == only.end()) return std::nullopt;
    return it->second;
  };
  if (isFreeKey(key)) {
    for (const std::string& k : {key, std::string("free"), std::string()}) {
      if (const auto v = lookup(k)) return *v;
    }
    return false;
  }
  if (const auto v = lookup(key)) return *v;
  return lookup("").value_or(false);
}

std::optional<std::string> AccountApi::getKestrixPortOverride(const std::string& serviceKey) {
  const std::string key = trimText(serviceKey);
  if (key.empty() || isKestrixOnlyPort22(key)) return std::nullopt;
  const auto& overrides = _kestrixPortOverrides();
  if (const auto it = overrides.find(key); it != overrides.end()) return it->second;
  if (isFreeKey(key)) {
    if (const auto it = overrides.find("free"); it != overrides.end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace quelvo
