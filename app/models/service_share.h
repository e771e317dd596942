#pragma once
// Shares of a VPN both ways: what others share with the signed-in account, what it shares with
// others and its pending invites, plus the records of an invitation's preview and claim. The
// readers never throw; missing or wrong values fall back to the defaults.
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/speed_limit.h"

namespace quelvo {

// The grant covers the owner's account or one service.
enum class ShareScope { account, service };
// The trimmed, lower-cased text form "account" is the account; anything else a service.
ShareScope parseShareScope(const nlohmann::json* value);
std::string_view shareScopeName(ShareScope scope);

// The lenient readers of the share and referral records.
namespace share_json {
// An integer as it comes, another number truncated, a text parsed as a decimal integer; else 0.
int64_t integer(const nlohmann::json* value);
// The text form; "" when absent.
std::string text(const nlohmann::json* value);
// None when absent or null.
std::optional<std::string> optionalText(const nlohmann::json* value);
// ISO 8601 (a blank between date and time allowed) in local time; none when absent or unreadable.
std::optional<std::chrono::system_clock::time_point> date(const nlohmann::json* value);
}  // namespace share_json

// Per-service limits in insertion order (a later element of one id replaces the earlier value).
template <class Limit>
using PerServiceLimits = std::vector<std::pair<std::string, Limit>>;

struct SharedServiceSummary {
  std::string id;
  std::string location;
  std::vector<std::string> protocols;

  static SharedServiceSummary fromJson(const nlohmann::json& object);
  bool operator==(const SharedServiceSummary&) const = default;
};
// Map elements of a list, in order; anything else is empty.
std::vector<SharedServiceSummary> sharedServiceSummaries(const nlohmann::json* value);

// A share granted to the signed-in account.
struct IncomingShare {
  int64_t id = 0;
  ShareScope scope = ShareScope::service;
  std::string ownerEmailMasked;
  std::vector<SharedServiceSummary> services;
  std::optional<SpeedLimitValue> speedLimit;                     // grant-wide
  std::optional<PerServiceLimits<SpeedLimitValue>> speedLimits;  // absent unless a list

  static IncomingShare fromJson(const nlohmann::json& object);
  // With a per-service map only its entry (the grant-wide value is then not consulted).
  std::optional<SpeedLimitValue> speedLimitFor(const std::string& serviceId) const;
};

// A share the signed-in account granted.
struct OutgoingShare {
  int64_t id = 0;
  ShareScope scope = ShareScope::service;
  std::string granteeEmailMasked;
  std::optional<std::string> serviceId;
  std::optional<std::string> serviceLocation;
  std::optional<std::chrono::system_clock::time_point> lastUsedAt;
  std::optional<SpeedLimit> speedLimit;
  std::optional<PerServiceLimits<SpeedLimit>> speedLimits;

  static OutgoingShare fromJson(const nlohmann::json& object);
  // With a per-service map the entry (an absent id looked up as ""), else unlimited.
  std::optional<SpeedLimit> speedLimitFor(const std::optional<std::string>& serviceId) const;
};

// An invite not claimed yet.
struct PendingShareInvite {
  int64_t id = 0;
  ShareScope scope = ShareScope::service;
  std::optional<std::string> serviceId;
  std::optional<std::string> serviceLocation;
  std::optional<std::string> invitedEmailMasked;  // none for a link invite
  std::optional<std::chrono::system_clock::time_point> expiresAt;

  static PendingShareInvite fromJson(const nlohmann::json& object);
};

// The owner's side as one record.
struct OutgoingShares {
  std::vector<OutgoingShare> shares;
  std::vector<PendingShareInvite> invites;
  std::optional<int64_t> max;  // only from integral text or an integer

  static OutgoingShares fromJson(const nlohmann::json& object);
  bool isEmpty() const { return shares.empty() && invites.empty(); }
  static const OutgoingShares& empty();
};

struct ShareRevokeResult {
  bool rekeyRecommended = false;
  static ShareRevokeResult fromJson(const nlohmann::json& object);
};

// What an invitation shares, before it is claimed.
struct SharePreview {
  ShareScope scope = ShareScope::service;
  std::string ownerEmailMasked;
  std::vector<SharedServiceSummary> services;

  static SharePreview fromJson(const nlohmann::json& object);
};

// The answer of a claim.
struct ShareClaimResult {
  int64_t shareId = 0;
  ShareScope scope = ShareScope::service;
  std::vector<std::string> serviceIds;

  static ShareClaimResult fromJson(const nlohmann::json& object);
};

}  // namespace quelvo
