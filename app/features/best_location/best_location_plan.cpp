/*
 * Keeps the planned locations as one JSON document in the preferences, stamped with its owner and
 * write time. The public load, save and taken wrap a coroutine body in `serialized`, which lines
 * it up behind the previous one; the bodies open Prefs and go through _read and _write. Since
 * taken reads and then writes, the queue is what keeps another public operation from slipping in
 * between. _read and _write do not queue themselves, so calling them directly gives no such
 * ordering.
 */
#include "features/best_location/best_location_plan.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"

namespace quelvo {

namespace {

constexpr Logger kBestLocationPlanLog("BestLocationPlan");

// `tail` completes when the last queued operation ends and is empty when nothing is queued;
// `tailId` lets an ending operation see whether it is still the last.
struct Queue {
  std::optional<Task<void>> tail;
  uint64_t tailId = 0;
};
Queue& queue() {
  static Queue q;
  return q;
}

// Runs the operation after every one queued before it; a failure does not hold up the next.
template <class T>
Task<T> serialized(std::function<Task<T>()> body) {
  auto& q = queue();
  // The old tail must be taken before it is replaced: read afterwards, it would be this
  // operation's own future, and the wait would not end.
  std::optional<Task<void>> predecessor = q.tail;
  Completer<void> done;
  q.tail = done.future();
  const uint64_t mine = ++q.tailId;
  if (predecessor) co_await *predecessor;
  std::exception_ptr error;
  std::optional<T> result;
  try {
    auto running = body();
    result.emplace(co_await running);
  } catch (...) {
    // The error is held until `done` is completed; leaving here by exception would keep the next
    // operation waiting for good.
    error = std::current_exception();
  }
  done.complete();
  // With A and B queued, tailId is 2: A ends with `mine` 1 and leaves the tail alone, B ends with
  // 2 and clears it.
  if (q.tailId == mine) q.tail.reset();
  if (error) std::rethrow_exception(error);
  co_return std::move(*result);
}

std::string accountKey() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

Task<void> removeStored(Prefs* prefs, const BestLocationPlan::IsCurrent& isCurrent) {
  if (!isCurrent()) co_return;
  auto removing = prefs->remove(BestLocationPlan::kPrefsKey);
  if (!co_await removing) throw std::runtime_error("the plan was not removed");
}

Task<std::vector<PlannedLocation>> loadBody(BestLocationPlan::IsCurrent isCurrent) {
  if (!isCurrent()) co_return std::vector<PlannedLocation>();
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  // The caller may have stopped being current while the coroutine was suspended, so the answer
  // from before the wait no longer counts.
  if (!isCurrent()) co_return std::vector<PlannedLocation>();
  auto reading = BestLocationPlan::_read(prefs, isCurrent);
  co_return co_await reading;
}

// The bool exists because `serialized` keeps its result in an optional, which cannot hold void;
// save and taken discard it.
Task<bool> saveBody(std::vector<PlannedLocation> locations, BestLocationPlan::IsCurrent isCurrent) {
  if (!isCurrent()) co_return false;
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (!isCurrent()) co_return false;
  auto writing = BestLocationPlan::_write(prefs, std::move(locations), isCurrent);
  co_await writing;
  co_return true;
}

Task<bool> takenBody(std::string country, std::string city, BestLocationPlan::IsCurrent isCurrent) {
  if (!isCurrent()) co_return false;
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (!isCurrent()) co_return false;
  auto reading = BestLocationPlan::_read(prefs, isCurrent);
  std::vector<PlannedLocation> plan = co_await reading;
  if (!isCurrent()) co_return false;
  for (auto it = plan.begin(); it != plan.end(); ++it) {
    if (it->country == country && it->city == city) {
      // Erasing invalidates `it`, so the function must return without another loop step. Taking
      // the last entry hands _write an empty list, which removes the plan; otherwise the rewrite
      // renews `at` and the 14 days start over.
      plan.erase(it);
      auto writing = BestLocationPlan::_write(prefs, std::move(plan), isCurrent);
      co_await writing;
      co_return true;
    }
  }
  co_return false;
}

}  // namespace

nlohmann::json PlannedLocation::toJson() const { return {{"country", country}, {"city", city}}; }

std::optional<PlannedLocation> PlannedLocation::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto country = value.find("country");
  auto city = value.find("city");
  if (country == value.end() || city == value.end() || !country->is_string() || !city->is_string())
    return std::nullopt;
  PlannedLocation out{country->get<std::string>(), city->get<std::string>()};
  if (out.country.empty() || out.city.empty()) return std::nullopt;
  return out;
}

Task<std::vector<PlannedLocation>> BestLocationPlan::load(IsCurrent isCurrent) {
  return serialized<std::vector<PlannedLocation>>([isCurrent] { return loadBody(isCurrent); });
}

Task<void> BestLocationPlan::save(std::vector<PlannedLocation> locations, IsCurrent isCurrent) {
  auto saving = serialized<bool>(
      [locations = std::move(locations), isCurrent] { return saveBody(locations, isCurrent); });
  co_await saving;
}

Task<void> BestLocationPlan::taken(std::string countryId, std::string cityId, IsCurrent isCurrent) {
  auto taking = serialized<bool>([countryId = std::move(countryId), cityId = std::move(cityId),
                                  isCurrent] { return takenBody(countryId, cityId, isCurrent); });
  co_await taking;
}

// Gives an empty list in all the cases where no plan applies, but treats the stored entry
// differently: another owner's plan stays, while an unreadable, undated or expired one is removed.
// Single entries that fromJson rejects are skipped without spoiling the rest.
Task<std::vector<PlannedLocation>> BestLocationPlan::_read(Prefs* prefs, IsCurrent isCurrent) {
  if (!isCurrent()) co_return std::vector<PlannedLocation>();
  const auto stored = prefs->getString(kPrefsKey);
  if (!stored) co_return std::vector<PlannedLocation>();
  const nlohmann::json document = parseJsonBounded(*stored);
  const nlohmann::json* locations =
      document.is_object() ? jsonMember(document, "locations") : nullptr;
  if (!document.is_object() || (locations && !locations->is_array())) {
    kBestLocationPlanLog.info("unreadable plan removed");
    auto removing = removeStored(prefs, isCurrent);
    co_await removing;
    co_return std::vector<PlannedLocation>();
  }
  const nlohmann::json* owner = jsonMember(document, "owner");
  const std::string current = accountKey();
  // Owners are compared when both are known. A plan stored for "a" and read as "b" gives nothing
  // but is kept, so "a" can still load it later, provided it has not expired or been overwritten.
  if (owner && owner->is_string() && !owner->get<std::string>().empty() && !current.empty() &&
      owner->get<std::string>() != current)
    co_return std::vector<PlannedLocation>();
  const nlohmann::json* at = jsonMember(document, "at");
  std::optional<LenientDate> written;
  if (at && at->is_string()) written = parseLenientDate(at->get<std::string>());
  // The limit is inclusive: a plan exactly 1209600 seconds old still loads, an older one falls
  // through to the removal below, as does one whose `at` is missing or cannot be parsed.
  if (written && saturatingSince(scheduler().wallNow(), written->time) <= kBestLocationPlanMaxAge) {
    if (!isCurrent()) co_return std::vector<PlannedLocation>();
    std::vector<PlannedLocation> out;
    if (locations)
      for (const auto& entry : *locations)
        if (auto planned = PlannedLocation::fromJson(entry)) out.push_back(std::move(*planned));
    co_return out;
  }
  auto removing = removeStored(prefs, isCurrent);
  co_await removing;
  co_return std::vector<PlannedLocation>();
}

Task<void> BestLocationPlan::_write(Prefs* prefs, std::vector<PlannedLocation> locations,
                                    IsCurrent isCurrent) {
  if (!isCurrent()) co_return;
  if (locations.empty()) {
    auto removing = prefs->remove(kPrefsKey);
    if (!co_await removing) throw std::runtime_error("the plan was not removed");
    co_return;
  }
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  const std::string owner = accountKey();
  // An unknown owner is left out rather than stored empty; _read then makes no account comparison.
  if (!owner.empty()) document["owner"] = owner;
  document["at"] = isoUtc(scheduler().wallNow());
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  // The JSON library reads a list of string-keyed pairs as an object, which is the form fromJson
  // accepts.
  for (const auto& l : locations) list.push_back({{"country", l.country}, {"city", l.city}});
  document["locations"] = std::move(list);
  auto storing = prefs->setString(kPrefsKey, document.dump());
  if (!co_await storing) throw std::runtime_error("the plan was not stored");
}

}  // namespace quelvo
