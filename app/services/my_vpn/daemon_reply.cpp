/*
 * Builds the value a daemon call ends in and reads the daemon's reply object without trusting its
 * types. A success carries data and no code or message; a failure carries those two, either of
 * which may be none, and null data.
 */
#include "services/my_vpn/daemon_reply.h"

#include "foundation/json_util.h"
#include "models/lenient_text.h"

namespace quelvo {

DaemonReply DaemonReply::success(nlohmann::json data) {
  DaemonReply r;
  r.ok_ = true;
  r.data_ = std::move(data);
  return r;
}

DaemonReply DaemonReply::failure(std::optional<std::string> code,
                                 std::optional<std::string> message) {
  DaemonReply r;
  r.code_ = std::move(code);
  r.message_ = std::move(message);
  return r;
}

DaemonReply DaemonReply::fromReplyObject(const nlohmann::json& reply) {
  auto ok = reply.find("ok");
  // The type is tested before get<bool>(), which throws on other types; {"ok":"true"} and {"ok":1}
  // are therefore failures.
  if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) {
    auto data = reply.find("data");
    // A success without "data" is still a success, with null data.
    if (data == reply.end()) return success(nlohmann::json());
    // Copying recurses once per level: a reply the parser did not bound is refused here.
    if (jsonNestedDeeperThan(*data)) return failure(kDaemonTransport, std::string(kJsonTooDeep));
    return success(*data);
  }
  auto error = reply.find("error");
  // With no code set, hasCode() is false for any code.
  if (error == reply.end() || !error->is_object()) return failure(std::nullopt, std::nullopt);
  auto textOf = [&](const char* key) -> std::optional<std::string> {
    auto it = error->find(key);
    if (it == error->end() || it->is_null()) return std::nullopt;
    return jsonTextForm(*it);
  };
  return failure(textOf("code"), textOf("message"));
}

nlohmann::json DaemonReply::dataMap() const {
  if (ok_ && data_.is_object()) return data_;
  return nlohmann::json::object();
}

std::vector<nlohmann::json> DaemonReply::dataList() const {
  std::vector<nlohmann::json> out;
  if (!ok_ || !data_.is_array()) return out;
  // Other elements are dropped, so positions can shift: [7,{"a":1}] gives one element, at index 0.
  for (const auto& item : data_) {
    if (item.is_object()) out.push_back(item);
  }
  return out;
}

std::string DaemonReply::toString() const {
  if (ok_) return "DaemonReply(ok)";
  return "DaemonReply(" + code_.value_or("") + ": " + message_.value_or("") + ")";
}

}  // namespace quelvo
