#pragma once
// Every text of one service row of the location sheet (place, date line, tags, address, label),
// and the paid-until rules behind the date line. Billing runs on a wall clock of UTC + 3 hours:
// a paid period ends at a wall time, a manually paid one only at the end of that wall day, a
// recurring one 72 hours after its end, and an access end may leave a grace period.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/scheduler.h"
#include "widgets/geometry.h"
#include "widgets/home/sheet/vpn_sheet_data.h"
#include "widgets/vpn_tier_badge.h"

namespace quelvo {

constexpr auto kBillingWallOffset = std::chrono::hours(3);
constexpr auto kRecurringAllowance = std::chrono::hours(72);

struct VpnPlace {
  std::string country;
  std::optional<std::string> city;
  std::optional<std::string> countryCode;  // two lower-case letters
  std::optional<std::string> label;
  // The country, then " · " and the city when there is one.
  std::string title() const;
};

struct VpnTag {
  std::string kind;  // "expiring", "expired", "payment", "trial", "split"
  std::string text;
  Color color;
};

struct VpnExpiry {
  bool inGrace = false;  // the paid period is over, access goes on
  std::chrono::sys_days endDate{};
  int daysLeft = 0;  // from today (billing wall) to endDate; negative when past
  bool expired = false;
  bool autoRenew = false;
};

// A billing text as a wall time (carried as a UTC value) and whether the text named a zone.
struct BillingWall {
  WallTime wall;
  bool zoned = false;
};

// paid_until when it is not blank, else date_renews.
std::string vpnPaidUntilRaw(const ActiveService& service);
// Zoned means "Z" or a numeric offset at the end ("+03", "+0300", "+03:00"): a zoned value is
// moved to UTC + 3 hours, any other is taken digit for digit.
std::optional<BillingWall> billingWall(std::string_view text);
// The instant a paid period really ends.
WallTime ownEnd(WallTime endWall, bool zoned, WallTime endInstant, bool manual);
std::optional<VpnExpiry> vpnExpiry(const ActiveService& service, WallTime now);
VpnPlace placeOf(const ActiveService& service, std::string_view language);

class VpnRouteLabels {
 public:
  // now from the scheduler's wall clock, the language and date locale from the context.
  VpnRouteLabels(const VpnRoute& route, BuildContext& context);
  VpnRouteLabels(const VpnRoute& route, WallTime now, std::string_view language,
                 std::string_view locale);

  VpnRoute route;
  VpnPlace exit;
  std::optional<std::string> until;
  std::vector<VpnTag> tags;
  std::optional<VpnTierBadgeLook> tierBadge;
  std::optional<std::string> exitIp;
  std::optional<std::string> label;

  // Country, city and label, lower-cased: what a search matches.
  std::string haystack() const;
  std::optional<std::string> ipText() const;
  // The address text, the date line and the label, those present and not blank.
  std::vector<std::string> meta(bool ip = true, bool withLabel = true) const;
  bool hasTag(std::string_view kind) const;

 private:
  std::string language_;
};

// Lower-cased as a search compares texts.
std::string searchFolded(std::string_view text, std::string_view language);

}  // namespace quelvo
