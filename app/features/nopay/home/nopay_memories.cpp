/*
 * Turns trial memories into text in the preferences and back. The start, IPv6 and cart records are
 * written as JSON through nopayPrefsPut and read through nopayMemoryRead, which gives none for an
 * absent or unparsable text; the end-shown key is plain text. Each kind of memory has one fixed
 * key, so a new save replaces the older record. The start and IPv6 records therefore carry their
 * trial id, and a load for another id gives none.
 */
#include "features/nopay/home/nopay_memories.h"

#include <exception>
#include <utility>

#include "features/nopay/nopay_prefs_text.h"
#include "foundation/json_util.h"
#include "services/prefs/prefs.h"

namespace quelvo {

namespace {

Task<std::optional<NopayJson>> nopayMemoryRead(const char* key) {
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    const auto text = prefs->getString(key);
    if (!text) co_return std::nullopt;
    NopayJson value = parseJsonBounded(*text);
    // parseJsonBounded can report bad text as a discarded value, which the catch below would not
    // see.
    if (value.is_discarded()) co_return std::nullopt;
    co_return value;
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

NopayOrderedJson nopayMemoryCountry(const NopayCountryRef& c) {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["code"] = c.code;
  out["name"] = c.name;
  out["basis"] = c.basis;
  if (c.checkUrl) out["check_url"] = *c.checkUrl;
  return out;
}

std::optional<NopayCountryRef> nopayMemoryCountryOf(const NopayJson& record, const char* key) {
  const auto it = record.find(key);
  // A missing or non-object country reads as none and does not spoil the rest of the record.
  if (it == record.end() || !it->is_object()) return std::nullopt;
  return NopayCountryRef::fromJson(*it);
}

// Overwrites host and port in the JSON that toJson returned; the candidate itself is unchanged,
// and both keys stay present for fromJson to read.
template <class T>
NopayOrderedJson nopayMemoryHidden(const T& candidate) {
  NopayOrderedJson out = candidate.toJson();
  out["host"] = "-";
  out["port"] = 22;
  return out;
}

}  // namespace

NopayOrderedJson NopayStartMemory::recordOf(const NopayStart& start) {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["trial_id"] = start.trialId;
  // An unknown length is written as null, which startOf does not take as an integer and so reads
  // back as unset.
  out["minutes"] = start.minutes ? NopayOrderedJson(*start.minutes) : NopayOrderedJson(nullptr);
  out["pair_available"] = start.pairAvailable;
  if (start.country) out["country"] = nopayMemoryCountry(*start.country);
  if (start.directCountry) out["direct_country"] = nopayMemoryCountry(*start.directCountry);
  NopayOrderedJson singles = NopayOrderedJson::array();
  for (const auto& c : start.singles) singles.push_back(nopayMemoryHidden(c));
  out["singles"] = std::move(singles);
  NopayOrderedJson entries = NopayOrderedJson::array();
  for (const auto& e : start.entries) entries.push_back(nopayMemoryHidden(e));
  out["entries"] = std::move(entries);
  return out;
}

std::optional<NopayStart> NopayStartMemory::startOf(const NopayJson& record, int64_t trialId) {
  if (!record.is_object()) return std::nullopt;
  const auto id = record.find("trial_id");
  // The type is tested before the value is read, so a trial_id stored as the text "7" is a
  // mismatch for trial 7 and not an error.
  if (id == record.end() || !id->is_number_integer() || id->get<int64_t>() != trialId) {
    return std::nullopt;
  }
  NopayStart s;
  // Contract and scope are not in the record, so fixed values are set for both.
  s.contract = "nopay-1";
  s.trialId = trialId;
  const auto minutes = record.find("minutes");
  if (minutes != record.end() && minutes->is_number_integer()) s.minutes = minutes->get<int64_t>();
  s.country = nopayMemoryCountryOf(record, "country");
  s.directCountry = nopayMemoryCountryOf(record, "direct_country");
  s.doorsScope = NopayDoorsScope::nopay;
  const auto pair = record.find("pair_available");
  s.pairAvailable = pair != record.end() && pair->is_boolean() && pair->get<bool>();
  if (const auto singles = record.find("singles"); singles != record.end() && singles->is_array()) {
    // A throw on one candidate ends the whole decode; load turns that into none, while a direct
    // caller of startOf gets the exception.
    for (const auto& c : *singles) s.singles.push_back(Candidate::fromJson(c));
  }
  if (const auto entries = record.find("entries"); entries != record.end() && entries->is_array()) {
    for (const auto& e : *entries) s.entries.push_back(EntryCandidate::fromJson(e));
  }
  return s;
}

// Not a coroutine: the text is built during the call, so the returned task does not depend on the
// start parameter.
Task<void> NopayStartMemory::save(NopayStart start) {
  return nopayPrefsPut(kNopayStartLastKey, recordOf(start).dump());
}

Task<std::optional<NopayStart>> NopayStartMemory::load(int64_t trialId) {
  Task<std::optional<NopayJson>> reading = nopayMemoryRead(kNopayStartLastKey);
  const auto record = co_await reading;
  if (!record) co_return std::nullopt;
  try {
    co_return startOf(*record, trialId);
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

Task<void> NopayStartMemory::saveEndShownFor(std::optional<std::string> key) {
  if (key && key->empty()) key.reset();
  return nopayPrefsPut(kNopayEndShownLastKey, std::move(key));
}

Task<std::optional<std::string>> NopayStartMemory::loadEndShownFor() {
  return nopayPrefsText(kNopayEndShownLastKey);
}

// The two removals run one after the other; a throw from the first leaves the end-shown key in
// place.
Task<void> NopayStartMemory::clear() {
  Task<void> start = nopayPrefsPut(kNopayStartLastKey, std::nullopt);
  co_await start;
  Task<void> end = nopayPrefsPut(kNopayEndShownLastKey, std::nullopt);
  co_await end;
}

Task<void> NopayIpv6Memory::save(int64_t trialId, NopayIpv6Recall recall) {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["trial_id"] = trialId;
  out["available"] = recall.state.available;
  out["enabled"] = recall.state.enabled;
  // Left out when not known, so that load can tell an unknown value from false.
  if (recall.profile) out["profile"] = *recall.profile;
  return nopayPrefsPut(kNopayIpv6LastKey, out.dump());
}

Task<std::optional<NopayIpv6Recall>> NopayIpv6Memory::load(int64_t trialId) {
  Task<std::optional<NopayJson>> reading = nopayMemoryRead(kNopayIpv6LastKey);
  const auto record = co_await reading;
  if (!record || !record->is_object()) co_return std::nullopt;
  const auto id = record->find("trial_id");
  if (id == record->end() || !id->is_number_integer() || id->get<int64_t>() != trialId) {
    co_return std::nullopt;
  }
  // A value of the wrong type counts as absent. A record holding just the matching trial_id
  // therefore loads as available false, enabled true and profile none.
  const auto flag = [&](const char* key) -> std::optional<bool> {
    const auto it = record->find(key);
    if (it == record->end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  NopayIpv6Recall out;
  out.state.available = flag("available").value_or(false);
  out.state.enabled = flag("enabled").value_or(true);
  out.profile = flag("profile");
  co_return out;
}

Task<void> NopayIpv6Memory::clear() { return nopayPrefsPut(kNopayIpv6LastKey, std::nullopt); }

Task<void> NopayTestCartMemory::save(NopayTestCart cart) {
  return nopayPrefsPut(kNopayTestCartKey, cart.toJson().dump());
}

Task<std::optional<NopayTestCart>> NopayTestCartMemory::load(int64_t nowMs) {
  Task<std::optional<NopayJson>> reading = nopayMemoryRead(kNopayTestCartKey);
  const auto record = co_await reading;
  if (!record) co_return std::nullopt;
  try {
    auto cart = NopayTestCart::fromJson(*record);
    // The age is a difference in milliseconds, and a cart exactly kNopayTestCartLifeMs old still
    // loads; one millisecond more gives none.
    if (cart && nowMs - cart->savedAtMs <= kNopayTestCartLifeMs) co_return cart;
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

Task<void> NopayTestCartMemory::clear() { return nopayPrefsPut(kNopayTestCartKey, std::nullopt); }

}  // namespace quelvo
