/*
 * Reads the backend's answers about paired entries: the options on offer, the current entry, a
 * running switch and the result of an order. EntryOptions::fromJson is the root and calls the
 * readers of the nested records, which share a few lenient field helpers. Those helpers do not
 * throw for a missing or mistyped member; it becomes empty, a default or an unknown member, and
 * list elements that are not objects are dropped. Times pass through parseEntryUtc into instants,
 * and refusals become message keys in entryOrderRefusalKey.
 */
#include "models/pair_entry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

#include "foundation/saturating.h"
#include "localization/text_case.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"

namespace quelvo {

namespace {

// Wire names indexed by member; `unknown` is past the end: it is what any other name reads as.
constexpr MemberNames<4> kEntryKindNames{"free", "shared", "personal", "legacy_free"};
constexpr MemberNames<5> kEntrySwitchStateNames{"preparing", "ready", "awaiting_confirm", "done",
                                                "rolled_back"};

using json = nlohmann::json;

// Gives null for an absent key and for a container that is not an object, so callers need not
// check first. A member holding JSON null still gives a pointer. The pointer refers into the
// object and lasts no longer than it.
const json* pairEntryField(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The text of a value: a string as it is, absent or null as "", anything else as JSON.
std::string pairEntryText(const json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  return jsonTextForm(*value);
}

// Tells an absent key from an empty one: absent gives nothing, while null gives empty text.
std::optional<std::string> pairEntryPresentText(const json& object, const char* key) {
  const json* v = pairEntryField(object, key);
  if (!v) return std::nullopt;
  return pairEntryText(v);
}

// Here absent, null and blank text all mean nothing, so a result that is present is never empty.
std::optional<std::string> pairEntryTrimmedOrNone(const json& object, const char* key) {
  std::string t = trimText(pairEntryText(pairEntryField(object, key)));
  if (t.empty()) return std::nullopt;
  return t;
}

// Accepts a JSON integer or its decimal text, so 42 and " 42 " both give 42.
std::optional<int64_t> pairEntryInteger(const json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_integer()) return value->get<int64_t>();
  const std::string t = trimText(pairEntryText(value));
  if (t.empty()) return std::nullopt;
  int64_t out = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  // The whole text must be used up: 4.0 becomes the text "4.0", parsing stops at the point, and
  // the result is nothing. Numbers out of range are refused as well.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return out;
}

// Only a JSON true counts; 1 and "true" read as false.
bool pairEntryFlag(const json& object, const char* key) {
  const json* v = pairEntryField(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

bool pairEntryDigits(std::string_view s, size_t at, size_t n) {
  // The length test comes first, so callers may probe positions past the end.
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

// Checks nothing itself: the caller must have confirmed the digits with pairEntryDigits.
int pairEntryNumber(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t pairEntryDaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the year before, which puts the leap day at the end of
  // the counted year.
  y -= m <= 2;
  // Rounds down for negative years too, so the year within the 400-year era stays between 0 and
  // 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // The day counted from 1 March: 1 March gives 0, 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves the zero to 1970-01-01. For that date, era 4 and day
  // 135080 of the era give 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool pairEntryEndsInZone(std::string_view t) {
  if (!t.empty() && (t.back() == 'Z' || t.back() == 'z')) return true;
  // ±HH:MM or ±HHMM at the end, after the time.
  for (size_t len : {size_t(6), size_t(5)}) {
    // At least eleven characters, the length of "YYYY-MM-DDT", must come before the offset, so a
    // hyphen of the date is never taken for its sign.
    if (t.size() < len + 11) continue;
    const size_t at = t.size() - len;
    if (t[at] != '+' && t[at] != '-') continue;
    if (len == 6 && pairEntryDigits(t, at + 1, 2) && t[at + 3] == ':' &&
        pairEntryDigits(t, at + 4, 2))
      return true;
    if (len == 5 && pairEntryDigits(t, at + 1, 4)) return true;
  }
  return false;
}

// "YYYY-MM-DDTHH:MM[:SS[.fraction]](Z|±HH[:]MM)".
std::optional<WallTime> pairEntryParseIso(std::string_view t) {
  // The length test covers the fixed positions up to the minutes; everything after them is checked
  // against the size again.
  if (t.size() < 16 || !pairEntryDigits(t, 0, 4) || t[4] != '-' || !pairEntryDigits(t, 5, 2) ||
      t[7] != '-' || !pairEntryDigits(t, 8, 2) || (t[10] != 'T' && t[10] != 't') ||
      !pairEntryDigits(t, 11, 2) || t[13] != ':' || !pairEntryDigits(t, 14, 2))
    return std::nullopt;
  const int year = pairEntryNumber(t, 0, 4), month = pairEntryNumber(t, 5, 2),
            day = pairEntryNumber(t, 8, 2), hour = pairEntryNumber(t, 11, 2),
            minute = pairEntryNumber(t, 14, 2);
  size_t at = 16;
  int second = 0;
  int64_t micros = 0;
  if (at < t.size() && t[at] == ':') {
    if (!pairEntryDigits(t, at + 1, 2)) return std::nullopt;
    second = pairEntryNumber(t, at + 1, 2);
    at += 3;
    if (at < t.size() && (t[at] == '.' || t[at] == ',')) {
      ++at;
      size_t digits = 0;
      while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) {
        // Digits after the sixth are consumed but dropped, so the fraction is cut and not rounded.
        if (digits < 6) micros = micros * 10 + (t[at] - '0');
        ++digits;
        ++at;
      }
      if (digits == 0) return std::nullopt;
      // Pads a short fraction to microseconds: ".5" is read as 5 and becomes 500000.
      for (size_t i = digits; i < 6; ++i) micros *= 10;
    }
  }
  int offsetMinutes = 0;
  if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
    ++at;
  } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    const int sign = t[at] == '-' ? -1 : 1;
    if (!pairEntryDigits(t, at + 1, 2)) return std::nullopt;
    const int oh = pairEntryNumber(t, at + 1, 2);
    size_t m = at + 3;
    // The colon is optional, so "+0330" and "+03:30" both give 210 minutes.
    if (m < t.size() && t[m] == ':') ++m;
    if (!pairEntryDigits(t, m, 2)) return std::nullopt;
    const int om = pairEntryNumber(t, m, 2);
    if (oh > 23 || om > 59) return std::nullopt;
    offsetMinutes = sign * (oh * 60 + om);
    at = m + 2;
  } else {
    // A time without a zone is refused; parseEntryUtc adds the "Z" before it calls.
    return std::nullopt;
  }
  // Anything left after the zone makes the whole text unreadable.
  if (at != t.size()) return std::nullopt;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month range must be tested before kDays is indexed. The table allows 29 days in February,
  // and the leap test then removes them in ordinary years. A second of 60 is accepted and runs
  // over into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
      (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  const int64_t days =
      pairEntryDaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted to reach UTC: 1970-01-02T00:30+01:00 gives 86400 + 1800 - 3600 =
  // 84600, which is 23:30 on 1 January.
  const int64_t seconds =
      days * 86400 + hour * 3600 + minute * 60 + second - int64_t(offsetMinutes) * 60;
  // Years up to 9999 fit in microseconds; the wall clock's nanoseconds end in 2262, and a date
  // beyond that reads as no date.
  return representableTime<WallTime>(std::chrono::seconds(seconds) +
                                     std::chrono::microseconds(micros));
}

// Days since 1970-01-01 of the local calendar date of an instant.
int64_t pairEntryLocalDay(WallTime t) {
  // Splits the instant in the device's time zone, so the day changes at local midnight and not at
  // UTC midnight.
  const std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&s, &local);
  return pairEntryDaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                static_cast<unsigned>(local.tm_mday));
}

}  // namespace

// A name outside the table reads as unknown, so a new kind from the backend does not make the
// record around it unreadable.
EntryKind entryKindFromJson(const json& value) {
  return memberNamed<EntryKind>(kEntryKindNames, trimText(pairEntryText(&value)))
      .value_or(EntryKind::unknown);
}

EntryState entryStateFromJson(const json& value) {
  const std::string t = trimText(pairEntryText(&value));
  if (t == "preparing") return EntryState::preparing;
  if (t == "provisioning") return EntryState::provisioning;
  if (t == "trial_pending") return EntryState::trialPending;
  // Several wire names share one state, so the state alone does not tell which was sent. The
  // comparison is exact apart from surrounding space.
  if (t == "awaiting_payment" || t == "payment_pending") return EntryState::awaitingPayment;
  if (t == "trial" || t == "trial_active") return EntryState::trial;
  if (t == "free_switching") return EntryState::freeSwitching;
  if (t == "grace") return EntryState::grace;
  if (t == "free_entry") return EntryState::freeEntry;
  if (t == "direct_fallback") return EntryState::directFallback;
  if (t == "active" || t == "paid_personal" || t == "paid_shared" || t == "legacy_free")
    return EntryState::active;
  if (t == "stopped") return EntryState::stopped;
  if (t == "canceled" || t == "released") return EntryState::canceled;
  return EntryState::unknown;
}

EntrySwitchState entrySwitchStateFromJson(const json& value) {
  return memberNamed<EntrySwitchState>(kEntrySwitchStateNames, trimText(pairEntryText(&value)))
      .value_or(EntrySwitchState::unknown);
}

std::string entryKindWire(EntryKind kind) {
  return std::string(memberName(kEntryKindNames, kind, "unknown"));
}

std::optional<WallTime> parseEntryUtc(const json& value) {
  std::string t = trimText(pairEntryText(&value));
  if (t.empty()) return std::nullopt;
  // Accepts a blank between date and time, and takes a time without a zone as UTC: "2024-05-01
  // 12:30:00" becomes "2024-05-01T12:30:00Z" before parsing.
  if (t.find('T') == std::string::npos) {
    const auto blank = t.find(' ');
    if (blank != std::string::npos) t[blank] = 'T';
  }
  // Must follow the blank's replacement and precede the parse, which demands a zone.
  if (!pairEntryEndsInZone(t)) t += 'Z';
  return pairEntryParseIso(t);
}

std::optional<EntryMoney> EntryMoney::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  EntryMoney m;
  // The amount stays text as sent, and the minor units are read on their own and not derived from
  // it. Either may be missing, giving empty text or 0.
  m.amount = pairEntryText(pairEntryField(value, "amount"));
  m.amountMinor = pairEntryInteger(pairEntryField(value, "amount_minor")).value_or(0);
  std::string currency = pairEntryText(pairEntryField(value, "currency"));
  currency = upperAscii(currency);
  m.currency = std::move(currency);
  return m;
}

std::string EntryMoney::label() const {
  return currency.empty() ? amount : amount + " " + currency;
}

// Gives a record in every case: a value that is not an object yields a promo with nothing applied.
EntryPromo EntryPromo::fromJson(const json& value) {
  EntryPromo p;
  if (!value.is_object()) return p;
  p.code = pairEntryTrimmedOrNone(value, "code");
  p.quoteId = pairEntryTrimmedOrNone(value, "quote_id");
  // Applied holds only together with a code, so whoever sees it set can rely on the code being
  // present.
  p.applied = pairEntryFlag(value, "applied") && p.code.has_value();
  if (const json* price = pairEntryField(value, "price")) p.price = EntryMoney::fromJson(*price);
  p.reason = pairEntryPresentText(value, "reason");
  return p;
}

std::optional<EntryOrderSpec> EntryOrderSpec::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto pricing = pairEntryTrimmedOrNone(value, "pricing_id");
  // Without a pricing id there is no order spec at all; the group and region are optional.
  if (!pricing) return std::nullopt;
  return EntryOrderSpec{*pricing, pairEntryTrimmedOrNone(value, "group_id"),
                        pairEntryTrimmedOrNone(value, "region")};
}

std::optional<EntryRegion> EntryRegion::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  EntryRegion r;
  r.region = pairEntryText(pairEntryField(value, "region"));
  r.nameRu = pairEntryText(pairEntryField(value, "name_ru"));
  r.nameEn = pairEntryText(pairEntryField(value, "name_en"));
  const json* available = pairEntryField(value, "available");
  // Available unless the backend sends an explicit false. This is the reverse of pairEntryFlag,
  // where a missing key means false.
  r.available = !(available && available->is_boolean() && !available->get<bool>());
  return r;
}

std::string EntryRegion::name(std::string_view languageCode) const {
  // Russian is used only when that name is filled in; every other case gets the English name, even
  // an empty one.
  return languageCode == "ru" && !nameRu.empty() ? nameRu : nameEn;
}

std::optional<EntryOption> EntryOption::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  EntryOption o;
  if (const json* kind = pairEntryField(value, "kind")) o.kind = entryKindFromJson(*kind);
  o.available = pairEntryFlag(value, "available");
  o.unavailableReason = pairEntryPresentText(value, "unavailable_reason");
  if (const json* price = pairEntryField(value, "price")) o.price = EntryMoney::fromJson(*price);
  if (const json* order = pairEntryField(value, "order"))
    o.order = EntryOrderSpec::fromJson(*order);
  const json* promo = pairEntryField(value, "promo");
  // An absent promo is passed on as JSON null, which EntryPromo::fromJson turns into its empty
  // record.
  o.promo = EntryPromo::fromJson(promo ? *promo : json());
  const json* term = pairEntryField(value, "term");
  // Only a JSON integer sets the term: text such as "12" is ignored here, though speed_limit_mbps
  // below accepts it.
  if (term && term->is_number_integer()) o.term = term->get<int64_t>();
  if (const json* period = pairEntryField(value, "period"); period && !period->is_null())
    o.period = pairEntryText(period);
  o.speedLimitMbps = pairEntryInteger(pairEntryField(value, "speed_limit_mbps"));
  o.recommended = pairEntryFlag(value, "recommended");
  // Anything but a list leaves the regions empty, and elements that are not objects are skipped.
  if (const json* regions = pairEntryField(value, "regions"); regions && regions->is_array())
    for (const auto& r : *regions)
      if (auto region = EntryRegion::fromJson(r)) o.regions.push_back(std::move(*region));
  return o;
}

std::optional<EntryTrial> EntryTrial::fromJson(const json& value) {
  const json* until = pairEntryField(value, "until");
  if (!until) return std::nullopt;
  const auto at = parseEntryUtc(*until);
  // A trial without a readable end is no trial, so every EntryTrial made here has a real date.
  if (!at) return std::nullopt;
  return EntryTrial{*at};
}

int64_t EntryTrial::daysLeft(WallTime now) const {
  // Counts calendar days and not spans of 24 hours: from 23:00 to 01:00 the next night is 1, later
  // the same day is 0, and a trial that ended on an earlier day gives a negative number.
  return pairEntryLocalDay(until) - pairEntryLocalDay(now);
}

std::optional<CurrentEntry> CurrentEntry::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  CurrentEntry c;
  if (const json* kind = pairEntryField(value, "kind")) c.kind = entryKindFromJson(*kind);
  if (const json* state = pairEntryField(value, "state")) c.state = entryStateFromJson(*state);
  // A date that cannot be read counts as no date and does not drop the rest of the entry.
  if (const json* paid = pairEntryField(value, "paid_until")) c.paidUntil = parseEntryUtc(*paid);
  c.freeForever = pairEntryFlag(value, "free_forever");
  c.speedLimitMbps = pairEntryInteger(pairEntryField(value, "speed_limit_mbps"));
  if (const json* trial = pairEntryField(value, "trial")) c.trial = EntryTrial::fromJson(*trial);
  if (const json* hold = pairEntryField(value, "hold_until")) c.holdUntil = parseEntryUtc(*hold);
  return c;
}

std::optional<EntrySwitch> EntrySwitch::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  EntrySwitch s;
  // 0 stands for a switch id that was missing or unreadable.
  s.switchId = pairEntryInteger(pairEntryField(value, "switch_id")).value_or(0);
  if (const json* state = pairEntryField(value, "state"))
    s.state = entrySwitchStateFromJson(*state);
  s.toEntryServiceId = pairEntryInteger(pairEntryField(value, "to_entry_service_id"));
  return s;
}

std::optional<EntryOptions> EntryOptions::fromJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const json* options = pairEntryField(value, "options");
  const json* data = pairEntryField(value, "data");
  // Accepts the answer with or without its "data" envelope. The envelope is opened only when the
  // outer object has no "options" of its own and "data" is an object; otherwise the fields are
  // read from the outer object. This is a reference into the input, not a copy.
  const json& top = (!options || options->is_null()) && data && data->is_object() ? *data : value;
  EntryOptions e;
  e.exitServiceId = pairEntryInteger(pairEntryField(top, "exit_service_id")).value_or(0);
  e.enabled = pairEntryFlag(top, "enabled");
  // Null is treated like an absent key and keeps the field's default, where entryKindFromJson
  // would have given unknown.
  if (const json* kind = pairEntryField(top, "default_kind"); kind && !kind->is_null())
    e.defaultKind = entryKindFromJson(*kind);
  if (const json* list = pairEntryField(top, "options"); list && list->is_array())
    for (const auto& o : *list)
      if (auto option = EntryOption::fromJson(o)) e.options.push_back(std::move(*option));
  if (const json* current = pairEntryField(top, "current_entry"))
    e.currentEntry = CurrentEntry::fromJson(*current);
  if (const json* entrySwitch = pairEntryField(top, "switch"))
    e.entrySwitch = EntrySwitch::fromJson(*entrySwitch);
  // An answer that does not state its contract counts as contract 1.
  e.orderContract = pairEntryInteger(pairEntryField(top, "order_contract")).value_or(1);
  return e;
}

// The first option of a kind wins if there are several. The pointer refers into the options list
// and is no longer valid once that list changes or goes away.
const EntryOption* EntryOptions::option(EntryKind kind) const {
  for (const auto& o : options)
    if (o.kind == kind) return &o;
  return nullptr;
}

EntryKind EntryOptions::initialKind() const {
  const auto availableKind = [this](EntryKind k) {
    const EntryOption* o = option(k);
    return o && o->available;
  };
  // The backend's default wins if it can be had, then shared, then free. With a default of
  // personal that is unavailable and both others available, the result is shared.
  if (availableKind(defaultKind)) return defaultKind;
  for (EntryKind k : {EntryKind::shared, EntryKind::free})
    if (availableKind(k)) return k;
  // With nothing available the default comes back all the same, so the result does not promise an
  // available option.
  return defaultKind;
}

EntryOrderResult EntryOrderResult::fromJson(const json& value) {
  EntryOrderResult r;
  // An absent status reads as empty text, while the code and the reason stay unset when their keys
  // are absent.
  r.status = pairEntryText(pairEntryField(value, "status"));
  r.code = pairEntryPresentText(value, "code");
  r.reason = pairEntryPresentText(value, "reason");
  return r;
}

std::string entryOrderRefusalKey(const json& body) {
  const auto text = [&body](const char* key) {
    return trimText(pairEntryText(pairEntryField(body, key)));
  };
  // The refusal code is looked at first and, when recognised, settles the answer. An unrecognised
  // one falls through to the older pair of code and reason below.
  const std::string refusal = text("refusal_code");
  if (refusal == "entry_open_order") return "pe_err_open_order";
  if (refusal == "entry_paid_pending") return "pe_err_paid_pending";
  if (refusal == "entry_payment_started") return "pe_err_payment_started";
  if (refusal == "entry_exists") return "pe_err_exists";
  if (refusal == "entry_products_off") return "pe_err_products_off";
  if (refusal == "entry_bad_exit_or_plan") return "pe_err_bad_plan";
  // The presence of "error_code" decides, not its content: if the key is there, "code" is not
  // read, even when the value is null.
  const std::string code = pairEntryField(body, "error_code") ? text("error_code") : text("code");
  const std::string reason = text("reason");
  // The reason refines "entry_exists", so these three tests must stay above the plain one: with
  // the reason "paid_pending" the key is pe_err_paid_pending, and with an unlisted reason it is
  // pe_err_exists.
  if (code == "entry_open_order" || (code == "entry_exists" && reason == "open_order"))
    return "pe_err_open_order";
  if (code == "entry_paid_pending" || (code == "entry_exists" && reason == "paid_pending"))
    return "pe_err_paid_pending";
  if (code == "entry_payment_started" || (code == "entry_exists" && reason == "payment_started"))
    return "pe_err_payment_started";
  if (code == "entry_exists") return "pe_err_exists";
  // Different codes lead to one message here and in the next test, and whatever is left gets the
  // generic key, so the result is never empty.
  if (code == "entry_products_off" || code == "pair_entry_disabled") return "pe_err_products_off";
  if (code == "entry_bad_exit_or_plan" || code == "entry_for_exit_invalid" ||
      code == "entry_pricing_mismatch")
    return "pe_err_bad_plan";
  return "pe_err_generic";
}

}  // namespace quelvo
