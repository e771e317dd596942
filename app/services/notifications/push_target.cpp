/*
 * Reads what an opened push points at (a service, a login code, an announcement, a checkout),
 * names its kind for telemetry, and packs a push into one line of text and back. The lookups work
 * on plain key and value texts, where an absent key reads as empty. Packing keeps a fixed set of
 * keys and wraps the JSON in URL-safe base64 behind a prefix. Unpacking goes through the same
 * layers in reverse and checks each before it opens the next, giving nothing when one does not
 * fit.
 */
#include "services/notifications/push_target.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "foundation/json_util.h"
#include "services/device_links.h"
#include "services/notifications/bell_actions.h"
#include "services/notifications/reminder_plan.h"
#include "services/notifications/renewal_targets.h"
#include "services/startup/startup_seams.h"
#include "services/support_tickets.h"
#include "services/telemetry/app_action_events.h"

namespace quelvo {
namespace {

// A positive decimal number without leading zeros, up to 19 digits: "42" passes, while "0", "042"
// and "4a" fail.
bool pushTargetServiceIdValid(std::string_view id) {
  if (id.empty() || id.size() > 19 || id[0] < '1' || id[0] > '9') return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The payload is matched as it stands, without trimming: "vpn:42" gives "42", but " vpn:42" gives
// nothing.
std::optional<std::string> vpnOpenServiceId(const std::optional<std::string>& payload) {
  constexpr std::string_view prefix = "vpn:";
  if (!payload || !payload->starts_with(prefix)) return std::nullopt;
  std::string id = payload->substr(prefix.size());
  if (!pushTargetServiceIdValid(id)) return std::nullopt;
  return id;
}

namespace {

std::string pushTargetValue(const PushData& data, const char* key) {
  const auto it = data.find(key);
  return it != data.end() ? it->second : std::string();
}

}  // namespace

std::string changeIpPayload(const std::string& serviceId) { return "change_ip:" + serviceId; }

// The payload comes first; failing that, the separate action and service_id are joined into the
// same form, so "change_ip" with "42" becomes "change_ip:42" and both ways pass through one
// parser.
std::optional<std::string> changeIpTargetFromData(const PushData& data) {
  if (auto id = changeIpServiceId(pushTargetValue(data, "payload"))) return id;
  if (pushTargetValue(data, "action") != "change_ip") return std::nullopt;
  return changeIpServiceId(changeIpPayload(pushTargetValue(data, "service_id")));
}

// Only the exact text "12" counts; "24" or " 12" states no preference.
std::optional<int> preferredRenewalTerm(const PushData& data) {
  if (pushTargetValue(data, "preferred_term_months") == "12") return 12;
  return std::nullopt;
}

std::optional<std::string> PushOpen::loginApprovalCode(const PushData& data) {
  const std::string p = bellTrim(pushTargetValue(data, "payload"));
  constexpr std::string_view prefix = "login_approval:";
  if (!p.starts_with(prefix)) return std::nullopt;
  return DeviceLinks::codeFromText(p.substr(prefix.size()));
}

std::optional<std::string> PushOpen::announcementSlug(const PushData& data) {
  return bellAnnouncementSlug(pushTargetValue(data, "payload"));
}

// An empty payload is ruled out before reminderPayloadIsActionable is asked, so a push without one
// is not taken for a checkout.
bool PushOpen::isCheckout(const PushData& data) {
  const std::string p = bellTrim(pushTargetValue(data, "payload"));
  return !p.empty() && reminderPayloadIsActionable(p);
}

std::string PushOpen::openedKind(const PushData& data) {
  const std::string raw = pushTargetValue(data, "payload");
  const std::string p = bellTrim(raw);
  // The first match wins, so the order decides when a push fits several kinds; a login approval
  // goes before everything else. vpnOpenServiceId gets the untrimmed text, and "vpn:abc" is not
  // reported as "vpn" because its id fails the check.
  if (loginApprovalCode(data)) return "login_approval";
  if (vpnOpenServiceId(raw)) return "vpn";
  if (changeIpTargetFromData(data)) return "change_ip";
  if (renewalTargetFromData(data)) return "renewal";
  if (bellIsAgentConfirm(p)) return "agent_confirm";
  if (p.starts_with("announcement:")) return "announcement";
  if (SupportTickets::ticketFromPayload(p)) return "support";
  // Only these three words are reported as they came. Other text becomes "other" and a missing
  // payload "text", so the payload's own content does not get into telemetry through the kind.
  if (p == "catalog" || p == "checkout" || p == "home") return p;
  return p.empty() ? "text" : "other";
}

void PushOpen::reportOpened(const PushData& data, const std::string& source) {
  AppActionEvents::send("push_opened", {{"kind", openedKind(data)}, {"source", source}});
}

void PushOpen::install() {
  startupSeams().reportPushOpened.install(
      [](PushData data, std::string source) { PushOpen::reportOpened(data, source); });
}

}  // namespace quelvo

namespace quelvo {
namespace {

// Data under other keys is dropped when a push is packed. A new key that has to survive the round
// trip must be added here, and the array's size raised with it.
constexpr std::array<const char*, 7> kPushTargetKeys = {"payload",
                                                        "action",
                                                        "category",
                                                        "service_id",
                                                        "notification_id",
                                                        "template",
                                                        "preferred_term_months"};

// The limit counts characters, not bytes: two Cyrillic letters count as 2 though they take 4
// bytes. Text that is not valid UTF-8 is counted in bytes, because g_utf8_strlen needs valid
// input.
size_t pushTargetChars(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)
             ? static_cast<size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())))
             : text.size();
}

}  // namespace

std::string pushTargetPayload(const PushData& data, const std::string& title,
                              const std::string& body) {
  nlohmann::ordered_json kept = nlohmann::ordered_json::object();
  for (const char* key : kPushTargetKeys) {
    const auto it = data.find(key);
    // A value over the limit is left out whole, since a shortened id or payload could point at
    // something else.
    if (it != data.end() && pushTargetChars(it->second) <= kPushTargetMaxValue) {
      kept[key] = it->second;
    }
  }
  const std::string json =
      nlohmann::ordered_json{{"data", kept}, {"title", title}, {"body", body}}.dump();
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(json.data()), json.size());
  std::string out = encoded != nullptr ? encoded : "";
  g_free(encoded);
  // Only the two characters that are awkward in links are swapped. The "=" padding stays, and the
  // length check in parsePushTarget relies on it.
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return kPushTargetPrefix + out;
}

std::optional<PushTarget> parsePushTarget(const std::string& text) {
  const std::string_view prefix = kPushTargetPrefix;
  // The length is checked before any decoding, which bounds the work that a long text can cause.
  if (text.size() > kPushTargetMaxLength || !text.starts_with(prefix)) return std::nullopt;
  std::string b64 = text.substr(prefix.size());
  // Undoes the swap made in packing. A plain "+" or "/" is refused, so only the URL-safe form is
  // accepted.
  for (char& c : b64) {
    if (c == '-') {
      c = '+';
    } else if (c == '_') {
      c = '/';
    } else if (!(g_ascii_isalnum(c) || c == '=')) {
      return std::nullopt;
    }
  }
  // Padded base64 comes in groups of four: "QQ==" passes and "QQ" is refused.
  if (b64.size() % 4 != 0) return std::nullopt;
  gsize length = 0;
  guchar* raw = g_base64_decode(b64.c_str(), &length);
  // The length is given explicitly because decoded bytes may contain zeros, and the copy has to be
  // made before the buffer is freed.
  std::string decoded(reinterpret_cast<const char*>(raw), length);
  g_free(raw);
  if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr)) {
    return std::nullopt;
  }
  const nlohmann::json value = parseJsonBounded(decoded);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  const nlohmann::json* data = jsonMember(value, "data");
  const nlohmann::json* title = jsonMember(value, "title");
  const nlohmann::json* body = jsonMember(value, "body");
  // All three members must be there with the right type; an empty title or body is fine, a missing
  // one is not.
  if (data == nullptr || !data->is_object() || title == nullptr || !title->is_string() ||
      body == nullptr || !body->is_string()) {
    return std::nullopt;
  }
  PushTarget target{.title = title->get<std::string>(), .body = body->get<std::string>()};
  // Keys are not filtered on this side, and values that are not text are turned into text by
  // jsonText, so readers must still check what they take out.
  for (const auto& [key, v] : data->items()) target.data[key] = jsonText(v);
  return target;
}

}  // namespace quelvo
