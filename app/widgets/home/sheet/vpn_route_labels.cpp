/*
 * Derives the display texts of a service row from its route, the current time and the language.
 * Raw billing texts go through billingWall to become wall times, vpnExpiry turns those into days
 * left, grace and expiry, and the VpnRouteLabels constructor picks the date line and tags from the
 * result. The constructor fills all fields once, so a row needs a new object when time or service
 * data change. The const methods afterwards just combine those fields for display and search.
 */
#include "widgets/home/sheet/vpn_route_labels.h"

#include <algorithm>

#include "foundation/json_util.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "models/service_location_label.h"
#include "utils/service_dates.h"

namespace quelvo {
namespace {

using std::chrono::floor;
using std::chrono::sys_days;

constexpr uint32_t kAmber = 0xFFF6C177;
constexpr uint32_t kRed = 0xFFFF8A80;
constexpr uint32_t kVpnRouteLabelsBlue = 0xFF90CDF4;
constexpr uint32_t kGreen = 0xFF5BD1A0;

sys_days dayOf(WallTime t) { return floor<std::chrono::days>(t); }

WallTime atDay(sys_days d) { return WallTime(d.time_since_epoch()); }

// A blank billing mode counts as manual.
bool isManual(const ActiveService& s) {
  const std::string mode = normalisedName(s.billingMode);
  return mode.empty() || mode == "manual";
}

std::optional<std::string> nonEmpty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string VpnPlace::title() const {
  if (city) return country + " \u00B7 " + *city;
  return country;
}

std::string vpnPaidUntilRaw(const ActiveService& service) {
  if (!trimText(service.paidUntil).empty()) return service.paidUntil;
  return service.dateRenews;
}

std::optional<BillingWall> billingWall(std::string_view text) {
  std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  if (t.find('T') == std::string::npos) {
    if (auto blank = t.find(' '); blank != std::string::npos) t[blank] = 'T';
  }
  // Without a zone the digits stand as they are, read as UTC so that the wall value carries them
  // unchanged (a text that names a zone does not parse with a second one after it).
  const std::string day = t.find('T') == std::string::npos && t.size() <= 10 ? t + "T00:00:00" : t;
  // A bare date was given midnight above, so it parses here as 00:00 of that day.
  if (const auto digits = parseLenientDate(day + "Z")) return BillingWall{digits->time, false};
  const auto parsed = parseLenientDate(t);
  if (!parsed || !parsed->hasZone) return std::nullopt;
  // 22:00Z on the 10th becomes wall time 01:00 on the 11th, so a zoned text can land on the next
  // day.
  return BillingWall{parsed->time + kBillingWallOffset, true};
}

WallTime ownEnd(WallTime endWall, bool zoned, WallTime endInstant, bool manual) {
  if (!manual) return endInstant + kRecurringAllowance;
  // Paid until the 10th without a time: the wall day ends at 00:00 on the 11th, which is 21:00 UTC
  // on the 10th. An unzoned 23:00 on the 10th is later than that and wins in the max below.
  const WallTime endOfWallDay = atDay(dayOf(endWall) + std::chrono::days(1)) - kBillingWallOffset;
  // Unzoned: the wall digits read as a UTC instant; zoned: the plain end instant.
  return std::max(endOfWallDay, zoned ? endInstant : endWall);
}

std::optional<VpnExpiry> vpnExpiry(const ActiveService& service, WallTime now) {
  const auto wall = billingWall(vpnPaidUntilRaw(service));
  if (!wall) return std::nullopt;
  VpnExpiry out;
  out.endDate = dayOf(wall->wall);
  // Days are counted on the billing calendar: at 22:00 UTC it is already tomorrow there, and
  // daysLeft drops by one.
  const sys_days today = dayOf(now + kBillingWallOffset);
  out.daysLeft = static_cast<int>((out.endDate - today).count());
  WallTime endInstant = wall->wall - kBillingWallOffset;
  const bool manual = isManual(service);
  // A manual service reports no renewal, whatever its own flag says.
  out.autoRenew = manual ? false : service.autoRenew;
  const auto access = billingWall(service.accessUntil);
  if (!access) {
    // Without an access end there is no grace, and the manual day end or the 72-hour allowance
    // decides alone.
    out.expired = now >= ownEnd(wall->wall, wall->zoned, endInstant, manual);
    return out;
  }
  const WallTime accessEnd = access->wall - kBillingWallOffset;
  // An access end at midnight belongs to the day before.
  const sys_days accessDate = dayOf(access->wall - std::chrono::seconds(1));
  // Has to precede the grace test, so that a manual service enters grace after its last wall day.
  // A recurring one keeps its plain end: the 72 hours do not apply once an access end is given.
  if (manual) endInstant = ownEnd(wall->wall, wall->zoned, endInstant, manual);
  out.inGrace = now >= endInstant && now < accessEnd;
  if (out.inGrace) {
    out.daysLeft = static_cast<int>((accessDate - today).count());
    out.endDate = accessDate;
  }
  // With an access end, this alone decides expiry; at that exact instant grace is over and the
  // service is expired.
  out.expired = now >= accessEnd;
  return out;
}

VpnPlace placeOf(const ActiveService& service, std::string_view language) {
  const ServiceLocationLabel l = serviceLocationLabel(service, language);
  VpnPlace p;
  p.country = l.name;
  p.city = l.city;
  // Codes of any other length are dropped, leaving countryCode unset.
  if (l.countryCode && l.countryCode->size() == 2) p.countryCode = lowerAscii(*l.countryCode);
  p.label = l.label;
  return p;
}

std::string searchFolded(std::string_view text, std::string_view language) {
  return toLowerCase(text, language);
}

VpnRouteLabels::VpnRouteLabels(const VpnRoute& route, BuildContext& context)
    : VpnRouteLabels(route, scheduler().wallNow(), Translations::language(),
                     serviceDateLocale(context)) {}

// route.service must be set, as it is dereferenced at once.
VpnRouteLabels::VpnRouteLabels(const VpnRoute& r, WallTime now, std::string_view language,
                               std::string_view locale)
    : route(r), language_(language) {
  const ActiveService& s = *route.service;
  exit = placeOf(s, language);

  auto expiring = [&](int days) {
    tags.push_back(
        {"expiring",
         days > 0 ? trPlural("vpn_sheet_expires_in", days) : tr("vpn_sheet_expires_today"),
         Color::argb(kAmber)});
  };
  // External and guest services leave the chain here and get no expiring or expired tag.
  if (s.isExternal()) {
    until = tr("external_server_billing");
  } else if (s.isGuest()) {
    until = nonEmpty(trimText(paidUntilLabel(s.dateRenews, locale)));
  } else {
    const std::string raw = vpnPaidUntilRaw(s);
    const auto paid = parseServiceDate(raw);
    const std::string plain = trimText(paidUntilLabel(raw, locale));
    const auto expiry = vpnExpiry(s, now);
    // Tested before the expiry result is used, so an unlimited date gets no countdown.
    if (paid && isForeverDate(*paid)) {
      until = nonEmpty(plain);
    } else if (paid && expiry && expiry->inGrace) {
      // endDate is already a billing day; formatting its midnight in UTC prints that day
      // unshifted.
      until = tr("vpn_sheet_until",
                 {{"date", formatServiceDate(atDay(expiry->endDate), locale, "UTC")}});
      // A grace period that should renew by itself stays untagged unless there is a billing issue.
      if (!expiry->autoRenew || !trimText(s.billingIssue).empty())
        expiring(std::max(expiry->daysLeft, 0));
    } else if (!paid || !expiry) {
      until = nonEmpty(plain);
    } else if (expiry->expired) {
      until = tr("vpn_sheet_expired_on", {{"date", plain}});
      tags.push_back({"expired", tr("vpn_sheet_expired"), Color::argb(kRed)});
    } else {
      until = tr("vpn_sheet_until", {{"date", plain}});
      // daysLeft may be negative here, for a recurring service inside its 72-hour allowance. From
      // 0 to 3 gets the tag, and 0 reads as expiring today.
      if (expiry->daysLeft >= 0 && expiry->daysLeft <= 3 && !s.isFree() && !expiry->autoRenew)
        expiring(expiry->daysLeft);
    }
  }

  // Independent of the date line, so it can stand beside an expiring or expired tag.
  if (!s.isGuest() && !trimText(s.billingIssue).empty())
    tags.push_back({"payment", tr("vpn_sheet_payment_issue"), Color::argb(kRed)});
  if (!s.isGuest()) {
    if (auto trial = parseServiceDate(s.trialUntil); trial && *trial > now)
      tags.push_back({"trial", tr("vpn_sheet_trial", {{"date", formatServiceDate(*trial, locale)}}),
                      Color::argb(kVpnRouteLabelsBlue)});
  }
  const bool hasExits = route.splitExits && !route.splitExits->rowExits().empty();
  if (s.splitTunneling || s.isRuAutoPairEntry || hasExits)
    tags.push_back({"split", tr("split_tunneling_chip"), Color::argb(kGreen)});

  tierBadge = VpnTierBadge::lookFor(s);
  // A free service leaves exitIp unset, which makes ipText and the address part of meta empty too.
  if (!s.isFree()) exitIp = nonEmpty(trimText(s.ipv4.value_or("")));
  label = exit.label;
}

// A query has to go through searchFolded with the same language to match this text.
std::string VpnRouteLabels::haystack() const {
  std::string text = exit.country;
  if (exit.city) text += " " + *exit.city;
  if (exit.label) text += " " + *exit.label;
  return searchFolded(text, language_);
}

std::optional<std::string> VpnRouteLabels::ipText() const {
  if (!exitIp) return std::nullopt;
  return trArgs("vpn_sheet_ip", {*exitIp});
}

// The order is address, date line, label. Blank texts are skipped, and the others keep their own
// spacing.
std::vector<std::string> VpnRouteLabels::meta(bool ip, bool withLabel) const {
  std::vector<std::string> out;
  auto add = [&](const std::optional<std::string>& t) {
    if (t && !trimText(*t).empty()) out.push_back(*t);
  };
  if (ip) add(ipText());
  add(until);
  if (withLabel) add(label);
  return out;
}

bool VpnRouteLabels::hasTag(std::string_view kind) const {
  return std::any_of(tags.begin(), tags.end(), [&](const VpnTag& t) { return t.kind == kind; });
}

}  // namespace quelvo
