#pragma once
// The payloads that notices carry ("vpn:<id>", the "push_target_v1:" envelope) and what a
// tapped notice reports as its kind.
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace quelvo {

// The service id of "vpn:<id>" (the untrimmed payload; an id of 1 to 19 digits, no leading 0).
std::optional<std::string> vpnOpenServiceId(const std::optional<std::string>& payload);

using PushData = std::map<std::string, std::string>;

inline constexpr const char* kPushTargetPrefix = "push_target_v1:";
inline constexpr size_t kPushTargetMaxLength = 32768;
inline constexpr size_t kPushTargetMaxValue = 512;

// "change_ip:" + id.
std::string changeIpPayload(const std::string& serviceId);
// The id of a "change_ip:" payload, else of "change_ip:" + "service_id" when "action" is
// "change_ip".
std::optional<std::string> changeIpTargetFromData(const PushData& data);
// 12 when "preferred_term_months" is "12".
std::optional<int> preferredRenewalTerm(const PushData& data);

// A notice that stands for a push: its data (text values), title and body.
struct PushTarget {
  PushData data;
  std::string title, body;
};

// "push_target_v1:" + base64url (with padding) of {"data","title","body"}; the data keeps only the
// seven routing keys in order, each at most 512 characters.
std::string pushTargetPayload(const PushData& data, const std::string& title,
                              const std::string& body);
// None unless the whole text is at most 32768 characters and decodes to that object.
std::optional<PushTarget> parsePushTarget(const std::string& text);

class PushOpen {
 public:
  // The kind reported with "push_opened".
  static std::string openedKind(const PushData& data);
  static std::optional<std::string> loginApprovalCode(const PushData& data);
  static std::optional<std::string> announcementSlug(const PushData& data);
  static bool isCheckout(const PushData& data);
  // Sends "push_opened" {"kind", "source"}.
  static void reportOpened(const PushData& data, const std::string& source);
  // Puts reportOpened into the start-up's tap handling.
  static void install();
};

}  // namespace quelvo
