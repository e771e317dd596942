/*
 * Parses the server's autofix answers and settles the order in which solutions are offered.
 * AutofixState::fromJson is the main path: it reads the steps, the main solution and the
 * alternatives through the smaller records, stamps the fix id on the solutions, and finishes with
 * prioritizeRoutePreservingSolutions, which may promote a split over a solution that changes the
 * route. That method can also be called later with a split built elsewhere, and it returns a new
 * state instead of altering the old one. Bad optional parts are dropped on their own; a missing
 * identifying field drops the record that needs it.
 */
#include "models/autofix_records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "localization/text_case.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"

namespace quelvo {

namespace {

// AutofixReason::unknown is not in the table, so it comes only from the parse fallback below.
constexpr WireNameTable<AutofixReason, 14> kAutofixReasons{{
    {AutofixReason::deviceSignin, "device_signin"},
    {AutofixReason::deviceExtension, "device_extension"},
    {AutofixReason::deviceAppLocation, "device_app_location"},
    {AutofixReason::deviceBusy, "device_busy"},
    {AutofixReason::devicePermission, "device_permission"},
    {AutofixReason::deviceKey, "device_key"},
    {AutofixReason::verifyConnection, "verify_connection"},
    {AutofixReason::protocolBlocked, "protocol_blocked"},
    {AutofixReason::addressBlocked, "address_blocked"},
    {AutofixReason::locationBlocked, "location_blocked"},
    {AutofixReason::nodeBroken, "node_broken"},
    {AutofixReason::staleConfig, "stale_config"},
    {AutofixReason::foreignThrottled, "foreign_throttled"},
    {AutofixReason::kestrixFiltered, "kestrix_filtered"},
}};
constexpr WireNameTable<AutofixNext, 4> kAutofixNexts{{
    {AutofixNext::reconnect, "reconnect"},
    {AutofixNext::localProtocol, "local_protocol"},
    {AutofixNext::checkout, "checkout"},
    {AutofixNext::localDevice, "local_device"},
}};
// AutofixStep::fromJson casts the position in this array straight to AutofixStepKey, so the order
// must match that enum. "russia" is at position 1 and becomes the enumerator with value 1.
constexpr std::array<std::string_view, 5> kAutofixStepKeys{"node", "russia", "internet", "devices",
                                                           "solution"};
// Positions are cast to AutofixStepState in the same way; reordering one side alone would silently
// change the meaning of parsed states.
constexpr std::array<std::string_view, 6> kAutofixStepStates{"pending", "running", "ok",
                                                             "warn",    "fail",    "skipped"};

bool autofixTrue(const RecordJson* value) { return record_json::trueOnly(value); }

// Split solutions that keep the route rank first: an existing split, a trial, then a purchase.
int autofixSplitRank(AutofixKind kind) {
  if (kind == AutofixKind::splitExisting) return 0;
  if (kind == AutofixKind::splitTrial) return 1;
  // Only split kinds are ranked, so this last case stands for splitBuy.
  return 2;
}

}  // namespace

std::string_view wireName(AutofixReason reason) {
  return wireNameIn(kAutofixReasons, reason).value_or("unknown");
}

std::string_view wireName(AutofixNext next) {
  return wireNameIn(kAutofixNexts, next).value_or("none");
}

AutofixReason parseAutofixReason(std::string_view text) {
  return wireMemberIn(kAutofixReasons, text).value_or(AutofixReason::unknown);
}

AutofixNext parseAutofixNext(std::string_view text) {
  return wireMemberIn(kAutofixNexts, text).value_or(AutofixNext::none);
}

// One reader serves cities, sites and protocols, which differ only in the key that holds the name.
// A probe with a blank name is dropped, since its result could not be tied to anything.
std::vector<AutofixProbe> AutofixProbe::listOf(const RecordJson* value, std::string_view nameKey) {
  std::vector<AutofixProbe> out;
  for (const auto& item : record_json::objects(value)) {
    AutofixProbe probe{record_json::trimmed(record_json::member(item, nameKey)),
                       autofixTrue(record_json::member(item, "ok"))};
    if (!probe.name.empty()) out.push_back(std::move(probe));
  }
  return out;
}

std::optional<AutofixStep> AutofixStep::fromJson(const RecordJson& value) {
  const std::string key = record_json::trimmed(record_json::member(value, "key"));
  const auto known = std::find(kAutofixStepKeys.begin(), kAutofixStepKeys.end(), key);
  // A step with an unknown key is refused as a whole, while an unknown state further down just
  // leaves the default state in place.
  if (known == kAutofixStepKeys.end()) return std::nullopt;
  AutofixStep step;
  step.key = static_cast<AutofixStepKey>(known - kAutofixStepKeys.begin());
  const std::string state = record_json::trimmed(record_json::member(value, "state"));
  const auto s = std::find(kAutofixStepStates.begin(), kAutofixStepStates.end(), state);
  if (s != kAutofixStepStates.end())
    step.state = static_cast<AutofixStepState>(s - kAutofixStepStates.begin());
  step.cities = AutofixProbe::listOf(record_json::member(value, "cities"), "city");
  step.sites = AutofixProbe::listOf(record_json::member(value, "sites"), "site");
  step.protocols = AutofixProbe::listOf(record_json::member(value, "protocols"), "protocol");
  return step;
}

std::optional<AutofixPlace> AutofixPlace::fromJson(const RecordJson* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  AutofixPlace place;
  place.region = record_json::trimmed(record_json::member(*value, "region"));
  place.city = record_json::trimmed(record_json::member(*value, "city"));
  // A region or a city is enough, but a place with only a country or a service id is refused.
  if (place.region.empty() && place.city.empty()) return std::nullopt;
  place.country = upperAscii(record_json::trimmed(record_json::member(*value, "country")));
  place.rttMs = record_json::truncatedInteger(record_json::member(*value, "rtt_ms"));
  place.serviceId = record_json::trimmed(record_json::member(*value, "service_id"));
  for (const auto& item : record_json::objects(record_json::member(*value, "city_names"))) {
    std::string lang = record_json::trimmed(record_json::member(item, "lang"));
    std::string name = record_json::trimmed(record_json::member(item, "name"));
    // A translated name needs both its language and its text; half a pair is skipped.
    if (!lang.empty() && !name.empty())
      place.cityNames.emplace_back(std::move(lang), std::move(name));
  }
  return place;
}

std::optional<AutofixPurchase> AutofixPurchase::fromJson(const RecordJson* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  AutofixPurchase purchase;
  purchase.packageId = record_json::trimmed(record_json::member(*value, "package_id"));
  if (purchase.packageId.empty()) return std::nullopt;
  purchase.price = record_json::trimmed(record_json::member(*value, "price"));
  purchase.currency = upperAscii(record_json::trimmed(record_json::member(*value, "currency")));
  const std::string period = record_json::trimmed(record_json::member(*value, "period"));
  // A purchase without a period or a readable term is taken as one month.
  purchase.period = period.empty() ? std::string("month") : period;
  purchase.term = record_json::truncatedInteger(record_json::member(*value, "term")).value_or(1);
  return purchase;
}

// Reads the price text as a number, with either a comma or a dot as the decimal mark: "4,99"
// becomes 4.99. A thousands separator is not understood: "1,234.50" turns into "1.234.50", parsing
// stops at the second dot, and nothing is returned.
std::optional<double> AutofixPurchase::amount() const {
  std::string text = trimText(price);
  std::replace(text.begin(), text.end(), ',', '.');
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  // The whole text must be consumed, so "5 USD" and "1e3" are refused. The finite check is needed
  // because from_chars also accepts "inf" and "nan".
  if (ec != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<AutofixSolution> AutofixSolution::fromJson(const RecordJson& value, int64_t index) {
  if (!value.is_object()) return std::nullopt;
  AutofixSolution s;
  s.kind = parseAutofixKind(record_json::trimmed(record_json::member(value, "kind")));
  const RecordJson* kind = record_json::member(value, "kind");
  const RecordJson* action = record_json::member(value, "device_action");
  // This compares the raw strings exactly, without the trimming used for the parsed kind above.
  // When both match, the reason is fixed to deviceAppLocation and any "reason" in the answer is
  // ignored.
  const bool appLocation = kind && kind->is_string() && kind->get<std::string>() == "device" &&
                           action && action->is_string() &&
                           action->get<std::string>() == "app_location";
  s.reason = appLocation
                 ? AutofixReason::deviceAppLocation
                 : parseAutofixReason(record_json::trimmed(record_json::member(value, "reason")));
  if (const RecordJson* tested = record_json::member(value, "tested");
      tested && tested->is_array()) {
    for (const auto& item : *tested) {
      std::string text = record_json::trimmed(&item);
      if (!text.empty()) s.tested.push_back(std::move(text));
    }
  }
  s.samePrice = record_json::notFalse(record_json::member(value, "same_price"));
  s.protocol = record_json::trimmed(record_json::member(value, "protocol"));
  s.target = AutofixPlace::fromJson(record_json::member(value, "target"));
  s.entry = AutofixPlace::fromJson(record_json::member(value, "entry"));
  s.exit = AutofixPlace::fromJson(record_json::member(value, "exit"));
  s.purchase = AutofixPurchase::fromJson(record_json::member(value, "purchase"));
  s.disruptive = autofixTrue(record_json::member(value, "disruptive"));
  s.recommended = autofixTrue(record_json::member(value, "recommended"));
  // The index is the place in the server's answer, 0 for the main solution and 1 upwards for
  // alternatives. It stays with the solution when the order changes later.
  s.index = index;
  // Service ids are lifted out of the nested places only when present, so an empty id never
  // overwrites the default.
  if (s.exit && !s.exit->serviceId.empty()) s.exitServiceId = s.exit->serviceId;
  if (s.entry && !s.entry->serviceId.empty()) s.entryServiceId = s.entry->serviceId;
  return s;
}

std::optional<AutofixStarted> AutofixStarted::fromJson(const RecordJson& value) {
  if (!value.is_object()) return std::nullopt;
  AutofixStarted started{
      record_json::trimmed(record_json::member(value, "fix_id")),
      parseAutofixStatus(record_json::trimmed(record_json::member(value, "status")))};
  // Without a fix id the answer is refused, even if its status is readable.
  if (started.fixId.empty()) return std::nullopt;
  return started;
}

std::optional<AutofixState> AutofixState::fromJson(const RecordJson& value) {
  if (!value.is_object()) return std::nullopt;
  AutofixState state;
  state.fixId = record_json::trimmed(record_json::member(value, "fix_id"));
  if (state.fixId.empty()) return std::nullopt;
  state.serviceId = record_json::trimmed(record_json::member(value, "service_id"));
  state.status = parseAutofixStatus(record_json::trimmed(record_json::member(value, "status")));
  for (const auto& item : record_json::objects(record_json::member(value, "steps")))
    if (auto step = AutofixStep::fromJson(item)) state.steps.push_back(std::move(*step));
  if (const RecordJson* main = record_json::member(value, "solution"))
    state.solution = AutofixSolution::fromJson(*main, 0);
  const auto alternatives = record_json::objects(record_json::member(value, "alternatives"));
  for (size_t i = 0; i < alternatives.size(); ++i) {
    // Numbering happens before filtering: if the first of two alternatives has kind none, the
    // second is kept with index 2, not 1.
    auto alternative = AutofixSolution::fromJson(alternatives[i], static_cast<int64_t>(i) + 1);
    if (alternative && alternative->kind != AutofixKind::none)
      state.alternatives.push_back(std::move(*alternative));
  }
  state.escalated = autofixTrue(record_json::member(value, "escalated"));
  const std::string reason = record_json::trimmed(record_json::member(value, "reason"));
  // The state's reason is matched against two words only, and any other text leaves both flags
  // false.
  state.nodeSettling = reason == "node_settling";
  state.allOk = reason == "all_ok";
  const std::string error = record_json::trimmed(record_json::member(value, "error"));
  if (!error.empty()) state.error = error;
  // Ids are stamped before the reordering below, which copies the solutions into the returned
  // state; stamping them afterwards would have to reach the new state instead.
  if (state.solution) state.solution->fixId = state.fixId;
  for (auto& a : state.alternatives) a.fixId = state.fixId;
  return state.prioritizeRoutePreservingSolutions();
}

// Returns the first step with that key, or null. The pointer leads into `steps`, so it must not
// outlive this state or a change to that list.
const AutofixStep* AutofixState::step(AutofixStepKey key) const {
  for (const auto& s : steps)
    if (s.key == key) return &s;
  return nullptr;
}

// Gathers the main solution and the alternatives into one list, reorders it if needed, and splits
// it again. For example, a main changeIp with alternatives splitBuy, protocol, splitTrial gives
// splitTrial as the main solution, followed by splitBuy, changeIp and protocol. A second call
// leaves that order alone, because a split is now in front.
AutofixState AutofixState::prioritizeRoutePreservingSolutions(
    const std::optional<AutofixSolution>& synthesizedSplit) const {
  const bool hasMain = solution && solution->kind != AutofixKind::none;
  std::vector<AutofixSolution> candidates;
  if (hasMain) candidates.push_back(*solution);
  for (const auto& a : alternatives)
    if (a.kind != AutofixKind::none) candidates.push_back(a);
  const auto isSplit = [](const AutofixSolution& s) { return isSplitKind(s.kind); };
  // The supplied split is only a stand-by: if the server already offered one, it is not added.
  if (synthesizedSplit && std::none_of(candidates.begin(), candidates.end(), isSplit))
    candidates.push_back(*synthesizedSplit);
  // With nothing to offer the state is returned unchanged, including a noSolution status. Past
  // this point candidates.front() is valid.
  if (candidates.empty()) return *this;

  const bool recommendedSplit =
      std::any_of(alternatives.begin(), alternatives.end(),
                  [](const AutofixSolution& a) { return a.recommended && isSplitKind(a.kind); });
  // The server's order stands when the first candidate's reason is kestrixFiltered and an
  // alternative split is itself marked recommended, unless the caller supplied a split.
  const bool keepOrder = candidates.front().reason == AutofixReason::kestrixFiltered &&
                         !synthesizedSplit && recommendedSplit;
  if (!keepOrder) {
    const AutofixKind first = candidates.front().kind;
    // Only a first solution that would change the address, location or deployment gives way to a
    // split. A protocol or device fix stays in front, as it leaves the route alone. With no main
    // solution, splits go first whatever the first alternative is.
    const bool routeChanging = first == AutofixKind::changeIp ||
                               first == AutofixKind::changeLocation ||
                               first == AutofixKind::redeploy || !hasMain;
    if (routeChanging && std::any_of(candidates.begin(), candidates.end(), isSplit)) {
      std::vector<AutofixSolution> splits, others;
      for (auto& c : candidates) (isSplit(c) ? splits : others).push_back(std::move(c));
      // The stable sort keeps the server's order between splits of equal rank.
      std::stable_sort(splits.begin(), splits.end(), [](const auto& a, const auto& b) {
        return autofixSplitRank(a.kind) < autofixSplitRank(b.kind);
      });
      candidates = std::move(splits);
      for (auto& o : others) candidates.push_back(std::move(o));
    }
  }
  AutofixState out = *this;
  // The front element is copied and the rest moved, so a displaced main solution ends up among the
  // alternatives.
  out.solution = candidates.front();
  out.alternatives.assign(std::make_move_iterator(candidates.begin() + 1),
                          std::make_move_iterator(candidates.end()));
  // At least one candidate exists here, so noSolution would contradict the list; other statuses
  // are kept.
  if (out.status == AutofixStatus::noSolution) out.status = AutofixStatus::ready;
  return out;
}

// An unrecognised "next" still gives a result, with AutofixNext::none; only a non-object gives
// nothing.
std::optional<AutofixApplyResult> AutofixApplyResult::fromJson(const RecordJson& value) {
  if (!value.is_object()) return std::nullopt;
  return AutofixApplyResult{
      parseAutofixNext(record_json::trimmed(record_json::member(value, "next")))};
}

}  // namespace quelvo
