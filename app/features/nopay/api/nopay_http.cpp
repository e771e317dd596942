#include "features/nopay/api/nopay_http.h"

#include <glib.h>

#include "foundation/json_util.h"
#include "localization/text_case.h"
#include "services/my_api/success_envelope.h"
#include "services/my_api/uri_component.h"

namespace quelvo {

namespace {}  // namespace

std::string NopayHttpRequest::uri() const {
  std::string base = baseUrl;
  const size_t hash = base.find('#');
  if (hash != std::string::npos) base.erase(hash);
  std::string baseQuery;
  const size_t mark = base.find('?');
  if (mark != std::string::npos) {
    baseQuery = base.substr(mark + 1);
    base.erase(mark);
  }
  std::string out = base + path;
  if (!query.empty()) {
    std::string q;
    for (const auto& [key, value] : query) {
      q += (q.empty() ? "" : "&") + encodeUriSegment(key) + "=" + encodeUriSegment(value);
    }
    out += "?" + q;
  } else if (mark != std::string::npos) {
    out += "?" + baseQuery;
  }
  return out;
}

std::optional<NopayJson> NopayHttpResponse::data() const {
  const NopayJson* j = json();
  if (j == nullptr) return std::nullopt;
  return jObject(*j, "data");
}

bool NopayHttpResponse::isSuccessEnvelope() const {
  const NopayJson* j = json();
  return status >= 200 && status <= 299 && j != nullptr && saysSuccess(*j);
}

std::variant<std::monostate, NopayJson, std::string> nopayDecodeBody(std::string_view text) {
  if (text.empty()) return std::monostate{};
  NopayJson value = parseJsonBounded(text);
  if (!value.is_discarded()) return value;
  return std::string(text);
}

NopayHeaders nopayResponseHeaders(const std::vector<std::pair<std::string, std::string>>& pairs) {
  NopayHeaders out;
  for (const auto& [name, value] : pairs) {
    std::string key = lowerAscii(name);
    if (key.empty()) continue;
    auto it = out.find(key);
    if (it == out.end()) {
      out.emplace(std::move(key), value);
    } else {
      it->second += ", " + value;
    }
  }
  return out;
}

}  // namespace quelvo
