/*
 * Turns decoded JSON into referral records in two layers. The referral_json functions reduce a
 * member pointer, which may be null, to a plain value with a fallback; the fromJson readers build
 * records from those values and answer none when a member they depend on is missing or out of
 * range. ReferralSummary::fromJson gathers the nested records, and a bad list element is dropped
 * without losing the summary. The remaining methods work on finished records: they mask or shorten
 * text for display, look up invite plans, and pick and format tariff prices.
 */
#include "models/referral.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/saturating.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

const nlohmann::json* referralMember(const nlohmann::json& object, const char* key) {
  return jsonMember(object, key);
}

// Keeps the order of the array and skips elements the record's reader refuses, so three elements
// with one unreadable give two records. Anything but an array gives an empty vector, the same as
// an empty list.
template <class Record>
std::vector<Record> referralRecords(const nlohmann::json* value) {
  std::vector<Record> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const nlohmann::json& element : *value) {
    if (auto record = Record::fromJson(element)) out.push_back(*record);
  }
  return out;
}

// A payout or a reward: an object with its time under `timeKey` (none without one), and the id,
// amount and status both carry; without a status the record's default stays.
template <class Record>
std::optional<Record> referralMovement(const nlohmann::json& value, const char* timeKey,
                                       ReferralTime Record::*time) {
  if (!value.is_object()) return std::nullopt;
  // The date decides whether the record exists. Id and amount fall back to 0 instead, so an entry
  // with a readable time and no amount is still listed.
  auto at = referral_json::date(referralMember(value, timeKey));
  if (!at) return std::nullopt;
  Record record;
  record.id = referral_json::integer(referralMember(value, "id"));
  record.amount = referral_json::amount(referralMember(value, "amount"));
  if (const nlohmann::json* status = referralMember(value, "status"); status && !status->is_null())
    record.status = jsonTextForm(*status);
  // The member pointer lets one helper fill requestedAt for payouts and createdAt for rewards.
  record.*time = *at;
  return record;
}

// UTF-8 code points, so a wallet is cut between characters.
std::vector<std::string> referralCharacters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    // One byte is the fallback for ASCII and also for a stray continuation byte (0x80 to 0xBF), so
    // the loop moves forward on malformed text too.
    std::size_t n = 1;
    const auto c = static_cast<unsigned char>(text[i]);
    // The thresholds have to be tested from the highest down, as each has just a lower bound. The
    // lead byte 0xE2 fails 0xF0, passes 0xE0 and gives 3; with 0xC0 tested first it would give 2
    // and split the character.
    if (c >= 0xF0) {
      n = 4;
    } else if (c >= 0xE0) {
      n = 3;
    } else if (c >= 0xC0) {
      n = 2;
    }
    // A character cut off at the end of the text becomes a shorter last piece, and i then lands
    // exactly on text.size().
    n = std::min(n, text.size() - i);
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

// Wrapped as a JSON string so that catalogue prices go through the same jsonNumber as amounts sent
// as text. An infinite or NaN result counts as no price, which keeps it out of the comparisons in
// fromCatalog.
std::optional<double> referralPrice(const std::string& text) {
  auto value = jsonNumber(nlohmann::json(text));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace

namespace referral_json {

// A caller can't tell a missing value from a real 0. Readers that need the value therefore check
// its range afterwards, as ReferralTier does with level and rate.
int64_t integer(const nlohmann::json* value) {
  if (value == nullptr) return 0;
  if (value->is_number()) return jsonTruncated(*value).value_or(0);
  return jsonInteger(nlohmann::json(jsonTextForm(*value))).value_or(0);
}

double amount(const nlohmann::json* value) {
  if (value == nullptr) return 0;
  if (value->is_number()) return jsonNumber(*value).value_or(0);
  return jsonNumber(nlohmann::json(jsonTextForm(*value))).value_or(0);
}

std::string text(const nlohmann::json* value) {
  return value == nullptr || value->is_null() ? std::string() : jsonTextForm(*value);
}

bool flag(const nlohmann::json* value) {
  // The order of the tests matters: get<bool>() throws on a value of another type. The text "true"
  // and the number 1 both give false.
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::optional<ReferralTime> date(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  const std::string trimmed = trimText(jsonTextForm(*value));
  if (trimmed.empty()) return std::nullopt;
  if (auto parsed = parseLenientDate(trimmed)) return parsed->time;
  return std::nullopt;
}

std::string percent(int64_t bps) {
  if (bps % 100 == 0) return std::to_string(bps / 100) + "%";
  // Rounding can reach a whole number and still show the decimal: 1999 gives "20.0%", while 2000
  // takes the branch above and gives "20%".
  return fmt::format("{:.1f}%", static_cast<double>(bps) / 100.0);
}

}  // namespace referral_json

std::optional<std::string> InvitePlan::fromLink(const nlohmann::json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  const std::string plan = normalisedName(jsonTextForm(*value));
  // An unknown plan becomes none here, whereas ReferralInvitePlanOption keeps any non-empty name.
  if (plan == "personal" || plan == "shared" || plan == "choice" || plan == "free") return plan;
  return std::nullopt;
}

std::optional<ReferralTier> ReferralTier::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  // Aggregate initialisation follows the field order of the struct. All three are int64_t, so
  // swapped lines would still compile and mix up the numbers.
  ReferralTier tier{referral_json::integer(referralMember(value, "level")),
                    referral_json::integer(referralMember(value, "min_count")),
                    referral_json::integer(referralMember(value, "rate_bps"))};
  // A missing level or rate was read as 0 and drops the tier here. minCount may be 0, so a tier
  // that needs no invited people is kept.
  if (tier.level <= 0 || tier.rateBps <= 0) return std::nullopt;
  return tier;
}

std::optional<ReferralInvitePlanOption> ReferralInvitePlanOption::fromJson(
    const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  ReferralInvitePlanOption option;
  // Normalised on reading because invitePlanAvailable and invitePlanReason compare names with ==.
  option.plan = normalisedName(referral_json::text(referralMember(value, "plan")));
  if (option.plan.empty()) return std::nullopt;
  option.available = referral_json::flag(referralMember(value, "available"));
  const std::string reason = trimText(referral_json::text(referralMember(value, "reason")));
  if (!reason.empty()) option.reason = reason;
  return option;
}

std::optional<ReferralInviteePromo> ReferralInviteePromo::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  ReferralInviteePromo promo;
  promo.code = trimText(referral_json::text(referralMember(value, "code")));
  for (char& c : promo.code) {
    // Changes ASCII letters alone and doesn't depend on the locale; the bytes of other characters
    // stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  promo.percent = referral_json::integer(referralMember(value, "percent"));
  promo.enabled = referral_json::flag(referralMember(value, "enabled"));
  promo.available = referral_json::flag(referralMember(value, "available"));
  // A percentage outside 1 to 99 drops the whole promo. The two flags don't: a disabled or
  // unavailable promo is still returned, and the caller has to look at them.
  if (promo.code.empty() || promo.percent < 1 || promo.percent > 99) return std::nullopt;
  return promo;
}

std::optional<ReservedReferralPayment> ReservedReferralPayment::fromJson(
    const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  return ReservedReferralPayment{referral_json::integer(referralMember(value, "invoice_id")),
                                 referral_json::amount(referralMember(value, "bonus_amount")),
                                 referral_json::text(referralMember(value, "payment_url"))};
}

std::optional<ReferralWeeklyPayout> ReferralWeeklyPayout::fromJson(const nlohmann::json* weekly,
                                                                   const nlohmann::json* wallet) {
  if (weekly == nullptr || !weekly->is_object()) return std::nullopt;
  ReferralWeeklyPayout payout;
  payout.threshold = referral_json::amount(referralMember(*weekly, "threshold"));
  // Written as a negation so that NaN is refused too; `threshold <= 0` would be false for it and
  // let it through.
  if (!(payout.threshold > 0)) return std::nullopt;
  // The wallet is optional: without one the payout is still returned, with walletAddress empty.
  if (wallet != nullptr && wallet->is_object() &&
      referral_json::flag(referralMember(*wallet, "set"))) {
    const std::string address = trimText(referral_json::text(referralMember(*wallet, "address")));
    if (!address.empty()) payout.walletAddress = address;
  }
  return payout;
}

std::optional<std::string> ReferralWeeklyPayout::walletShort() const {
  if (!walletAddress) return std::nullopt;
  const auto characters = referralCharacters(*walletAddress);
  // Counted in characters, not bytes. Twelve stay whole; thirteen, "abcdefghijklm", become
  // "abcd…jklm". The limit also keeps `size() - 4` below from wrapping around.
  if (characters.size() < 13) return walletAddress;
  std::string out;
  for (std::size_t i = 0; i < 4; ++i) out += characters[i];
  out += "…";
  for (std::size_t i = characters.size() - 4; i < characters.size(); ++i) out += characters[i];
  return out;
}

std::optional<ReferralSummary> ReferralSummary::fromJson(const nlohmann::json& input) {
  // Everything below reads `value`, what withinJsonDepth answered, and not `input`; a new member
  // should be read the same way.
  const nlohmann::json& value = withinJsonDepth(input);
  if (!value.is_object()) return std::nullopt;
  ReferralSummary s;
  s.code = referral_json::text(referralMember(value, "code"));
  if (s.code.empty()) return std::nullopt;
  auto integer = [&](const char* key) {
    return referral_json::integer(referralMember(value, key));
  };
  auto amount = [&](const char* key) { return referral_json::amount(referralMember(value, key)); };
  s.link = referral_json::text(referralMember(value, "link"));
  s.invitePlan = InvitePlan::fromLink(referralMember(value, "invite_plan"));
  s.invitePlans = referralRecords<ReferralInvitePlanOption>(referralMember(value, "invite_plans"));
  s.invited = integer("invited");
  s.active = integer("active");
  s.tier = integer("tier");
  s.rateBps = integer("rate_bps");
  s.firstPaymentRateBps = integer("first_payment_rate_bps");
  s.nextTier = integer("next_tier");
  s.nextTierAt = integer("next_tier_at");
  s.nextTierRate = integer("next_tier_rate");
  s.balance = amount("balance");
  s.canSpend = referral_json::flag(referralMember(value, "can_spend"));
  s.reservedPayments =
      referralRecords<ReservedReferralPayment>(referralMember(value, "reserved_payments"));
  s.pending = amount("pending");
  s.earned = amount("earned");
  s.paidOut = amount("paid_out");
  s.holdDays = integer("hold_days");
  s.minPayout = amount("min_payout");
  s.tiers = referralRecords<ReferralTier>(referralMember(value, "tiers"));
  // The promo reader takes a reference, so the null test has to come first. The weekly payout
  // reader takes pointers and tests them itself; it joins two sibling members, the weekly terms
  // and the wallet.
  if (const nlohmann::json* promo = referralMember(value, "invitee_promo"))
    s.inviteePromo = ReferralInviteePromo::fromJson(*promo);
  s.weeklyPayout = ReferralWeeklyPayout::fromJson(referralMember(value, "weekly_payout"),
                                                  referralMember(value, "payout_wallet"));
  return s;
}

const ReferralSummary& ReferralSummary::empty() {
  // Built once, on the first call, and deliberately not deleted, so the reference stays valid even
  // while other statics are destroyed at exit. Its code is empty, which fromJson never returns, so
  // an empty code tells this summary from one that was read.
  static const auto* none = [] {
    auto* s = new ReferralSummary();
    s->tier = 1;
    s->rateBps = 500;
    s->holdDays = 30;
    s->minPayout = 10.0;
    return s;
  }();
  return *none;
}

bool ReferralSummary::invitePlanAvailable(const std::string& plan) const {
  for (const auto& option : invitePlans) {
    if (option.plan == plan) return option.available;
  }
  return plan == "personal";
}

// None can mean that the plan isn't listed, that it is available, or that it came without a
// reason; invitePlanAvailable tells the available case apart. A reason sent with an available plan
// is withheld.
std::optional<std::string> ReferralSummary::invitePlanReason(const std::string& plan) const {
  for (const auto& option : invitePlans) {
    if (option.plan != plan) continue;
    if (option.available) return std::nullopt;
    return option.reason;
  }
  return std::nullopt;
}

std::optional<ReferralPayout> ReferralPayout::fromJson(const nlohmann::json& value) {
  auto payout = referralMovement(value, "requested_at", &ReferralPayout::requestedAt);
  if (!payout) return std::nullopt;
  payout->destination = referral_json::text(referralMember(value, "destination"));
  payout->note = referral_json::text(referralMember(value, "note"));
  return payout;
}

std::string ReferralPayout::destinationMasked() const {
  std::string tail;
  // Collects from the end but inserts at the front, so the characters keep their order and
  // separators drop out: "AB-12 3" gives "•••• B123". A destination with four or fewer letters and
  // digits shows them all. The cast is needed because std::isalnum is undefined for negative char
  // values.
  for (auto it = destination.rbegin(); it != destination.rend() && tail.size() < 4; ++it)
    if (std::isalnum(static_cast<unsigned char>(*it))) tail.insert(tail.begin(), *it);
  return tail.empty() ? "••••" : "•••• " + tail;
}

std::optional<ReferralReward> ReferralReward::fromJson(const nlohmann::json& value) {
  auto reward = referralMovement(value, "created_at", &ReferralReward::createdAt);
  if (!reward) return std::nullopt;
  reward->emailMasked = referral_json::text(referralMember(value, "email_masked"));
  reward->rateBps = referral_json::integer(referralMember(value, "rate_bps"));
  const std::string kind = referral_json::text(referralMember(value, "kind"));
  // Compared as it came, without trimming or lower-casing; another kind leaves the field empty but
  // keeps the reward.
  if (kind == "first" || kind == "repeat") reward->kind = kind;
  return reward;
}

std::optional<ReferralPerson> ReferralPerson::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto joined = referral_json::date(referralMember(value, "joined_at"));
  if (!joined) return std::nullopt;
  return ReferralPerson{referral_json::text(referralMember(value, "email_masked")), *joined,
                        referral_json::integer(referralMember(value, "purchases")),
                        referral_json::amount(referralMember(value, "earned"))};
}

InviteTariffPrices InviteTariffPrices::fromCatalog(const std::vector<VpnPricingSource>& sources) {
  InviteTariffPrices prices;
  bool met = false;
  for (const auto& source : sources) {
    if (source.months != 1) continue;
    // The first one-month source fixes the currency even if its own price is unreadable, so the
    // order of the catalogue matters. With one-month prices 4.50 USD, 3.99 USD and 2.50 EUR,
    // personal ends at 3.99: the cheaper EUR price is passed over, not converted.
    if (!met) {
      prices.currency = source.currency;
      met = true;
    }
    if (source.currency == prices.currency) {
      if (auto price = referralPrice(source.price);
          price && *price > 0 && (!prices.personal || *price < *prices.personal))
        prices.personal = price;
    }
    // Judged by its own currency, so a source whose personal price was passed over can still
    // supply the shared one. A missing sharedCurrency never equals the chosen currency.
    if (source.sharedAvailable && source.sharedPrice && source.sharedCurrency == prices.currency) {
      if (auto price = referralPrice(*source.sharedPrice);
          price && *price > 0 && (!prices.shared || *price < *prices.shared))
        prices.shared = price;
    }
  }
  if (!met) prices.currency = "USD";
  return prices;
}

std::optional<std::string> InviteTariffPrices::format(std::optional<double> price,
                                                      int64_t percentOff) const {
  const std::optional<int64_t> cents = price ? minorUnits(*price) : std::nullopt;
  if (!cents) return std::nullopt;
  // Worked out in whole cents: 3.99 with 15 % off is 399 - 59 = 340, "$3.40". A percentage below 1
  // counts as no discount, so a negative one can't raise the price.
  const int64_t discount = percentOff >= 1 ? percentOfMinor(*cents, percentOff) : 0;
  const int64_t left = saturatingSub(*cents, discount);
  // The magnitude unsigned: the negative end has no positive counterpart.
  const uint64_t size = left < 0 ? 0 - static_cast<uint64_t>(left) : static_cast<uint64_t>(left);
  // The sign is written separately because the whole part can be 0: -5 cents gives "-0.05", where
  // a signed division would lose the minus.
  const std::string amount = fmt::format("{}{}.{:02}", left < 0 ? "-" : "", size / 100, size % 100);
  std::string upper = currency;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  // The upper-cased copy serves this comparison alone, so "usd" also gets the dollar sign, while
  // another currency is printed as it was delivered.
  if (upper == "USD") return "$" + amount;
  return amount + " " + currency;
}

}  // namespace quelvo
