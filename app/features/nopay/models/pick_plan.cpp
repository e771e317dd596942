/*
 * Reads the candidates, probe settings and budgets of a pick plan, turns the budgets into
 * durations and puts single candidates into the order a caller prefers. Candidate and
 * EntryCandidate share the host part of NopayCandidateHost, so both read and write it alike. A
 * missing id, host or rank fails the record, while probe and budget numbers fall back to defaults.
 * Budgets are stored exactly as read; the bounds are applied each time an accessor is called.
 */
#include "features/nopay/models/pick_plan.h"

#include <algorithm>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo {

namespace {

// Least check time-out for a pair route when the server names none for pairs; see checkTimeoutFor.
constexpr int64_t kPickPairCheckFloorMs = 5000;

}  // namespace

std::chrono::milliseconds nopayBoundedMs(int64_t ms) {
  // Both 0 and -5 give 1 ms, and larger values pass unchanged. The type is spelled out because
  // std::max cannot deduce one type from an int64_t and an int.
  return std::chrono::milliseconds(std::max<int64_t>(ms, 1));
}

void NopayCandidateHost::readHostFields(const NopayJson& map) {
  cid = jReqString(map, "cid");
  label = jString(map, "label").value_or("");
  host = jReqString(map, "host");
  port = jInt(map, "port").value_or(22);
  nopayReadPlace(*this, map);
  region = jString(map, "region").value_or("");
  rttHintMs = jInt(map, "rtt_hint_ms");
}

void NopayCandidateHost::writeHostFields(NopayOrderedJson& out) const {
  // The order of these assignments is the order of the keys on the wire; a derived record adds its
  // own keys after them.
  out["cid"] = cid;
  out["label"] = label;
  out["host"] = host;
  out["port"] = port;
  nopayWritePlace(*this, out);
  out["region"] = region;
  out["rtt_hint_ms"] = nopayOrNull(rttHintMs);
}

Candidate Candidate::fromJson(const NopayJson& map) {
  Candidate c;
  c.readHostFields(map);
  // Three states: true, false and not said. The last is written back as null, whereas an absent
  // probe URL is left out altogether.
  c.ruOpen = jBool(map, "ru_open");
  c.probeUrl = jString(map, "probe_url");
  return c;
}

NopayOrderedJson Candidate::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  writeHostFields(out);
  out["ru_open"] = nopayOrNull(ruOpen);
  if (probeUrl) out["probe_url"] = *probeUrl;
  return out;
}

ExitOption ExitOption::fromJson(const NopayJson& map) {
  ExitOption x;
  x.xid = jReqString(map, "xid");
  x.rank = jReqInt(map, "rank");
  x.country = jString(map, "country").value_or("");
  x.countryName = jString(map, "country_name").value_or("");
  x.pingMs = jInt(map, "ping_ms");
  x.ruOpen = jBool(map, "ru_open");
  return x;
}

NopayOrderedJson ExitOption::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  out["xid"] = xid;
  out["rank"] = rank;
  out["country"] = country;
  out["country_name"] = countryName;
  out["ping_ms"] = nopayOrNull(pingMs);
  out["ru_open"] = nopayOrNull(ruOpen);
  return out;
}

EntryCandidate EntryCandidate::fromJson(const NopayJson& map) {
  EntryCandidate e;
  // One exit without an "xid" or "rank" fails the whole entry, since nothing here catches the
  // failure.
  for (const auto& x : jObjects(map, "exits")) e.exits.push_back(ExitOption::fromJson(x));
  // exitByRank and readers of `exits` rely on this order. The sort is stable, so exits of equal
  // rank stay as sent: ranks 2, 1, 1 become 1, 1, 2 with the two 1s in their given order.
  std::stable_sort(e.exits.begin(), e.exits.end(),
                   [](const ExitOption& a, const ExitOption& b) { return a.rank < b.rank; });
  e.readHostFields(map);
  return e;
}

NopayOrderedJson EntryCandidate::toJson() const {
  NopayOrderedJson out = NopayOrderedJson::object();
  writeHostFields(out);
  NopayOrderedJson list = NopayOrderedJson::array();
  for (const auto& x : exits) list.push_back(x.toJson());
  out["exits"] = std::move(list);
  return out;
}

std::optional<ExitOption> EntryCandidate::exitByRank(int64_t rank) const {
  for (const auto& x : exits) {
    // Returns a copy of the first match, so among equal ranks the one sent first wins.
    if (x.rank == rank) return x;
  }
  return std::nullopt;
}

NopayProbeSpec NopayProbeSpec::fromJson(const NopayJson& map) {
  NopayProbeSpec p;
  // Each fallback is the value the fresh record already holds, which keeps the defaults in the
  // header alone.
  p.port = jInt(map, "port").value_or(p.port);
  p.timeoutMs = jInt(map, "timeout_ms").value_or(p.timeoutMs);
  p.tries = jInt(map, "tries").value_or(p.tries);
  p.enough = jInt(map, "enough").value_or(p.enough);
  p.graceMs = jInt(map, "grace_ms").value_or(p.graceMs);
  return p;
}

NopayProbeSpec NopayProbeSpec::copyWith(int64_t newTimeoutMs) const {
  NopayProbeSpec p = *this;
  // Only the raw number changes; timeout() still raises it to 1 ms if it is lower.
  p.timeoutMs = newTimeoutMs;
  return p;
}

NopayPickBudgets NopayPickBudgets::fromJson(const NopayJson& map) {
  NopayPickBudgets b;
  if (auto probe = jObject(map, "probe")) b.probe = NopayProbeSpec::fromJson(*probe);
  // The time-outs fall back one by one: an object with only "pair" set to 5000 gives 5000 for
  // pairs and leaves singles at 2000.
  const NopayJson& connect = nopayMember(map, "connect_timeout_ms");
  b.connectTimeoutSingleMs = jInt(connect, "single").value_or(b.connectTimeoutSingleMs);
  b.connectTimeoutPairMs = jInt(connect, "pair").value_or(b.connectTimeoutPairMs);
  const NopayJson& tunnel = nopayMember(map, "tunnel_timeout_ms");
  b.tunnelTimeoutSingleMs = jInt(tunnel, "single").value_or(b.tunnelTimeoutSingleMs);
  b.tunnelTimeoutPairMs = jInt(tunnel, "pair").value_or(b.tunnelTimeoutPairMs);
  b.budgetS = jInt(map, "budget_s").value_or(b.budgetS);
  b.singleBudgetS = jInt(map, "single_budget_s").value_or(b.singleBudgetS);
  b.pairBudgetS = jInt(map, "pair_budget_s").value_or(b.pairBudgetS);
  b.setupBudgetS = jInt(map, "setup_budget_s").value_or(b.setupBudgetS);
  b.checkTimeoutMs = jInt(map, "check_timeout_ms").value_or(b.checkTimeoutMs);
  // Kept optional, without a default, so that checkTimeoutFor can tell a value the server gave
  // from none.
  b.checkTimeoutPairMs = jInt(map, "check_timeout_pair_ms");
  b.switchTimeoutMs = jInt(map, "switch_timeout_ms").value_or(b.switchTimeoutMs);
  return b;
}

namespace {
// Seconds to milliseconds without overflow for any value a server can send.
int64_t pickPlanSecondsMs(int64_t s) {
  constexpr int64_t kLimit = INT64_MAX / 1000;
  // The clamp must come before the multiplication, because signed overflow is undefined. 45 gives
  // 45000; a negative value stays negative here and is raised to 1 ms by nopayBoundedMs.
  return std::clamp<int64_t>(s, -kLimit, kLimit) * 1000;
}
}  // namespace

std::chrono::milliseconds NopayPickBudgets::budget() const {
  return nopayBoundedMs(pickPlanSecondsMs(budgetS));
}
std::chrono::milliseconds NopayPickBudgets::singleBudget() const {
  return nopayBoundedMs(pickPlanSecondsMs(singleBudgetS));
}
std::chrono::milliseconds NopayPickBudgets::pairBudget() const {
  return nopayBoundedMs(pickPlanSecondsMs(pairBudgetS));
}
std::chrono::milliseconds NopayPickBudgets::connectTimeout(NopayMode mode) const {
  return nopayBoundedMs(mode == NopayMode::pair ? connectTimeoutPairMs : connectTimeoutSingleMs);
}
std::chrono::milliseconds NopayPickBudgets::tunnelTimeout(NopayMode mode) const {
  return nopayBoundedMs(mode == NopayMode::pair ? tunnelTimeoutPairMs : tunnelTimeoutSingleMs);
}
std::chrono::milliseconds NopayPickBudgets::checkTimeout() const {
  return nopayBoundedMs(checkTimeoutMs);
}
std::chrono::milliseconds NopayPickBudgets::checkTimeoutFor(NopayMode mode) const {
  if (mode != NopayMode::pair) return checkTimeout();
  // A value given for pairs is taken as it is, even below the floor: 1500 stays 1500.
  if (checkTimeoutPairMs) return nopayBoundedMs(*checkTimeoutPairMs);
  // With the default of 3000 a pair gets 5000 ms; with 8000 it gets 8000.
  return nopayBoundedMs(std::max(checkTimeoutMs, kPickPairCheckFloorMs));
}
std::chrono::milliseconds NopayPickBudgets::switchTimeout() const {
  return nopayBoundedMs(switchTimeoutMs);
}

std::vector<Candidate> NopayPickPlan::order(const std::vector<Candidate>& singles) const {
  std::vector<std::pair<size_t, const Candidate*>> keyed;
  keyed.reserve(singles.size());
  for (size_t i = 0; i < singles.size(); ++i) {
    const auto it = std::find(preferredCids.begin(), preferredCids.end(), singles[i].cid);
    // A listed candidate is keyed by its place in the list, any other by the list size plus its
    // own index, so unlisted ones always come later. With b, d preferred and a, b, c, d given, the
    // keys are 2, 0, 4, 1 and the result is b, d, a, c. Preferred cids that match no candidate
    // have no effect.
    const size_t key = it != preferredCids.end() ? static_cast<size_t>(it - preferredCids.begin())
                                                 : preferredCids.size() + i;
    // Pointers spare copying candidates while sorting; they hold because `singles` is not changed
    // during the call.
    keyed.emplace_back(key, &singles[i]);
  }
  // Stability matters when two candidates share a listed cid: they get the same key and keep their
  // given order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Candidate> out;
  out.reserve(keyed.size());
  for (const auto& [key, c] : keyed) out.push_back(*c);
  return out;
}

std::optional<std::string> NopayPickPlan::wantedExitCountry() const {
  if (!exitCountry) return std::nullopt;
  // Trimmed before the empty check, so a text of blanks counts as no wish; " de " gives "DE".
  std::string s = upperAscii(trimAscii(*exitCountry));
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace quelvo
