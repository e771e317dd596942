#include "models/gateway_refusals.h"

#include "foundation/json_util.h"
#include "models/place_text.h"

namespace quelvo {
namespace {

std::string trimmedText(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return {};
  return place_text::trimmed(value->is_string() ? value->get<std::string>() : jsonText(*value));
}

}  // namespace

std::vector<GatewayAlternative> GatewayAlternative::parseAll(const nlohmann::json& value) {
  std::vector<GatewayAlternative> out;
  if (!value.is_array()) return out;
  for (const auto& item : value) {
    if (item.is_string()) {
      std::string method = place_text::trimmed(item.get<std::string>());
      if (!method.empty()) out.push_back({std::move(method), std::nullopt});
      continue;
    }
    if (!item.is_object()) continue;
    const nlohmann::json* method = jsonMember(item, "payment_method");
    if (method == nullptr || method->is_null()) method = jsonMember(item, "method");
    std::string m = trimmedText(method);
    if (m.empty()) continue;
    std::optional<std::string> mode;
    if (const nlohmann::json* given = jsonMember(item, "mode");
        given != nullptr && given->is_string()) {
      mode = given->get<std::string>();
    }
    out.push_back({std::move(m), std::move(mode)});
  }
  return out;
}

std::optional<GatewayUnavailable> GatewayUnavailable::fromResponse(const nlohmann::json& raw,
                                                                   const std::string& paymentMethod,
                                                                   bool subscription) {
  const nlohmann::json body = raw.is_object() ? raw : nlohmann::json::object();
  const nlohmann::json* code = jsonMember(body, "error_code");
  if (code == nullptr || code->is_null()) code = jsonMember(body, "code");
  const std::string codeText = code == nullptr || code->is_null() ? std::string()
                               : code->is_string()                ? code->get<std::string>()
                                                                  : jsonText(*code);
  if (codeText != "gateway_unavailable") return std::nullopt;
  const nlohmann::json* dataMember = jsonMember(body, "data");
  const nlohmann::json data =
      dataMember != nullptr && dataMember->is_object() ? *dataMember : nlohmann::json::object();
  GatewayUnavailable g;
  g.method = trimmedText(jsonMember(data, "method"));
  if (g.method.empty()) g.method = trimmedText(jsonMember(data, "failed_method"));
  if (g.method.empty()) g.method = paymentMethod;
  if (const nlohmann::json* list = jsonMember(data, "alternatives"))
    g.alternatives = GatewayAlternative::parseAll(*list);
  const nlohmann::json* failed = jsonMember(data, "subscription_failed");
  g.subscriptionFailed = failed == nullptr || failed->is_null()
                             ? subscription
                             : (failed->is_boolean() && failed->get<bool>());
  if (const nlohmann::json* once = jsonMember(data, "one_time_available");
      once != nullptr && once->is_boolean()) {
    g.oneTimeAvailable = once->get<bool>();
  }
  if (std::string m = trimmedText(jsonMember(data, "one_time_method")); !m.empty())
    g.oneTimeMethod = std::move(m);
  const nlohmann::json* released = jsonMember(data, "promo_released");
  g.promoReleased = released != nullptr && released->is_boolean() && released->get<bool>();
  return g;
}

std::optional<RuClosedAnswer> RuClosedAnswer::fromResponse(std::optional<int> status,
                                                           const nlohmann::json& body) {
  if (status != 409 || !body.is_object()) return std::nullopt;
  const nlohmann::json* code = jsonMember(body, "error_code");
  if (code == nullptr || !code->is_string() || code->get<std::string>() != kRuClosedCode)
    return std::nullopt;
  RuClosedAnswer answer;
  if (const nlohmann::json* list = jsonMember(body, "alternatives");
      list != nullptr && list->is_array()) {
    for (const auto& item : *list) {
      if (auto alternative = RuClosedAlternative::tryParse(RecordJson(item)))
        answer.alternatives.push_back(*alternative);
    }
  }
  return answer;
}

nlohmann::ordered_json RuClosedAnswer::requestFlags(bool acceptClosed) {
  nlohmann::ordered_json flags;
  flags["ru_open_check"] = true;
  if (acceptClosed) flags["accept_closed"] = true;
  return flags;
}

}  // namespace quelvo
