/*
 * Keeps the last ordered service in memory and in the preferences, as a small JSON object with id,
 * owner and time. remember and forget change memory and notify listeners first and touch the
 * storage afterwards, so pendingFor answers correctly without waiting for it. load fills memory
 * from the storage unless a value is already there, and pendingFor applies the owner and age rules
 * on each call.
 */
#include "services/purchased_service_intent.h"

#include <fmt/format.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "models/place_text.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

PurchasedServiceIntent*& purchasedServiceIntentSlot() {
  static PurchasedServiceIntent* intent = nullptr;
  return intent;
}

}  // namespace

PurchasedServiceIntent& PurchasedServiceIntent::instance() {
  if (purchasedServiceIntentSlot() == nullptr)
    purchasedServiceIntentSlot() = new PurchasedServiceIntent();
  return *purchasedServiceIntentSlot();
}

// References taken from instance() dangle after this. The next call builds a fresh object, whose
// load() reads the storage again.
void PurchasedServiceIntent::resetForTest() {
  delete purchasedServiceIntentSlot();
  purchasedServiceIntentSlot() = nullptr;
}

std::string PurchasedServiceIntent::formatAt(Time at) {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(at.time_since_epoch()).count();
  int64_t seconds = micros / 1000000;
  int64_t fraction = micros % 1000000;
  // Division rounds toward zero, so times before 1970 need a borrow: -1 microsecond becomes second
  // -1 with fraction 999999, printed as 1969-12-31T23:59:59.999999Z.
  if (fraction < 0) {
    fraction += 1000000;
    --seconds;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction / 1000);
  // A fraction of 123000 prints as ".123", one of 123456 as ".123456".
  if (fraction % 1000 != 0) out += fmt::format("{:03}", fraction % 1000);
  return out + "Z";
}

Task<void> PurchasedServiceIntent::remember(std::string serviceId, std::string owner) {
  const std::string id = place_text::trimmed(serviceId);
  if (id.empty()) co_return;
  // Set before the first wait, so a load() that starts later returns at once and cannot replace
  // this value.
  loaded_ = true;
  serviceId_ = id;
  owner_ = owner;
  at_ = std::chrono::time_point_cast<Time::duration>(scheduler().wallNow());
  notifyListeners();
  nlohmann::ordered_json stored;
  stored["service_id"] = id;
  stored["owner"] = owner;
  stored["at"] = formatAt(*at_);
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    auto writing = prefs->setString(kPurchasedServiceIntentKey, stored.dump());
    co_await writing;
  } catch (...) {
    // Cancellation has to travel on to the caller; only other errors are dropped.
    rethrowIfCancelled();
    // The intent stays in memory; a lost write only costs the selection after a restart.
  }
}

Task<void> PurchasedServiceIntent::load() {
  if (loaded_) co_return;
  loaded_ = true;
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    const auto text = prefs->getString(kPurchasedServiceIntentKey);
    // Checked again because remember() may have run while the preferences were opening.
    if (!text || serviceId_) co_return;
    const nlohmann::json value = parseJsonBounded(*text);
    if (!value.is_object()) co_return;
    const nlohmann::json* id = jsonMember(value, "service_id");
    // An id stored as something other than a string is read through its JSON text; null or a
    // missing key gives an empty id, which is ignored below.
    const std::string serviceId = place_text::trimmed(id == nullptr || id->is_null() ? std::string()
                                                      : id->is_string() ? id->get<std::string>()
                                                                        : jsonText(*id));
    const nlohmann::json* at = jsonMember(value, "at");
    const auto parsed =
        at != nullptr && at->is_string() ? parseLenientDate(at->get<std::string>()) : std::nullopt;
    // Both the id and a readable time are needed, since the age could not be judged otherwise.
    if (serviceId.empty() || !parsed) co_return;
    const nlohmann::json* owner = jsonMember(value, "owner");
    serviceId_ = serviceId;
    owner_ = owner == nullptr || owner->is_null() ? std::string()
             : owner->is_string()                 ? owner->get<std::string>()
                                                  : jsonText(*owner);
    at_ = parsed->time;
    notifyListeners();
  } catch (...) {
    rethrowIfCancelled();
  }
}

std::optional<std::string> PurchasedServiceIntent::pendingFor(const std::string& owner) const {
  if (!serviceId_ || !at_) return std::nullopt;
  // An empty owner on either side matches anyone; only two different non-empty owners rule the
  // intent out.
  if (!owner_.empty() && !owner.empty() && owner_ != owner) return std::nullopt;
  const auto age = scheduler().wallNow() - *at_;
  // Exactly 72 hours still counts. An expired intent is withheld here, not erased.
  if (age > kPurchasedServiceIntentLifetime) return std::nullopt;  // a time ahead is fresh
  return serviceId_;
}

Task<void> PurchasedServiceIntent::forget(std::optional<std::string> serviceId) {
  // Forgetting "7" while "9" is held does nothing, so a late call for an older order leaves the
  // newer one alone.
  if (!serviceId_ || (serviceId && *serviceId != *serviceId_)) co_return;
  serviceId_.reset();
  owner_.clear();
  at_.reset();
  notifyListeners();
  try {
    auto opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    auto removing = prefs->remove(kPurchasedServiceIntentKey);
    co_await removing;
  } catch (...) {
    rethrowIfCancelled();
  }
}

}  // namespace quelvo
