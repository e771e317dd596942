#pragma once
// What a server notification leads to, read from its category, template key, payload and service.
#include <cstdint>
#include <optional>
#include <string>

namespace quelvo {

enum class BellAction {
  openVpn,
  renewal,
  offer,
  changeIp,
  agentConfirm,
  support,
  checkout,
  announcement,
  text
};

// "agent_confirm:<token>": the trimmed token of 32 to 64 characters.
std::optional<std::string> bellAgentConfirmToken(const std::string& payload);
// "agent_confirm_id:<id>": an integer above 0.
std::optional<int64_t> bellAgentConfirmProposalId(const std::string& payload);
bool bellIsAgentConfirm(const std::string& payload);
// "announcement:<slug>": the trimmed, non-empty slug.
std::optional<std::string> bellAnnouncementSlug(const std::string& payload);
// The first rule that holds, on the trimmed payload.
BellAction bellActionFor(const std::string& category, const std::string& key,
                         const std::string& payload, const std::optional<std::string>& serviceId);

std::string bellTrim(const std::string& text);

}  // namespace quelvo
