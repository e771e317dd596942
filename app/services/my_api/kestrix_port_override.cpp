#include "services/my_api/kestrix_port_override.h"

#include "models/lenient_text.h"
#include "services/my_api/account_api.h"

namespace quelvo {

void setKestrixPortOverride(const std::string& serviceKey, std::optional<std::string> value) {
  const std::string key = trimText(serviceKey);
  if (key.empty()) return;
  auto& overrides = AccountApi::_kestrixPortOverrides();
  if (value) {
    overrides[key] = std::move(*value);
  } else {
    overrides.erase(key);
  }
}

}  // namespace quelvo
