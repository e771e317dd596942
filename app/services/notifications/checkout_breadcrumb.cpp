/*
 * Keeps a started checkout in the preferences, under a key of the account scope, so that it can be
 * read back later. The JSON document names its owner beside the checkout, and reading refuses a
 * document with a different owner. Saving, loading and clearing all go through
 * ReminderOwnedPreferences with the caller's scope.
 */
#include "services/notifications/checkout_breadcrumb.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "utils/json_member_text.h"

namespace quelvo {
namespace {

constexpr Logger kBreadcrumbLog("CheckoutBreadcrumb");

}  // namespace

// Unset optional fields are left out instead of written as null, while started_at, kind and
// free_trial are always present.
nlohmann::ordered_json CheckoutBreadcrumb::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["started_at"] = isoUtc(startedAt);
  out["kind"] = kind;
  if (serviceId) out["service_id"] = *serviceId;
  if (price) out["price"] = *price;
  if (currency) out["currency"] = *currency;
  out["free_trial"] = freeTrial;
  return out;
}

// Only a readable started_at is required; without it the whole breadcrumb is refused. The other
// fields are optional.
std::optional<CheckoutBreadcrumb> CheckoutBreadcrumb::fromJson(const nlohmann::json& value) {
  const nlohmann::json* started = jsonMember(value, "started_at");
  if (started == nullptr || !started->is_string()) return std::nullopt;
  const auto parsed = parseLenientDate(started->get<std::string>());
  if (!parsed) return std::nullopt;
  CheckoutBreadcrumb out;
  out.startedAt = parsed->time;
  // A missing kind leaves the struct's own default in place.
  if (const auto kind = jsonMemberText(value, "kind")) out.kind = *kind;
  out.serviceId = jsonMemberText(value, "service_id");
  out.price = jsonMemberText(value, "price");
  out.currency = jsonMemberText(value, "currency");
  const nlohmann::json* trial = jsonMember(value, "free_trial");
  // Only a JSON true counts; a missing member or the string "true" gives false.
  out.freeTrial = trial != nullptr && trial->is_boolean() && trial->get<bool>();
  return out;
}

// Empty text, a document that is not an object, another owner or a missing checkout all give
// nullopt, so a caller cannot tell them from nothing stored.
std::optional<CheckoutBreadcrumb> checkoutBreadcrumbFromStored(std::string_view text,
                                                               const std::string& owner) {
  if (text.empty()) return std::nullopt;
  const nlohmann::json stored = parseJsonBounded(text);
  if (!stored.is_object()) return std::nullopt;
  const nlohmann::json* storedOwner = jsonMember(stored, "owner");
  const nlohmann::json* checkout = jsonMember(stored, "checkout");
  if (storedOwner == nullptr || !storedOwner->is_string() ||
      storedOwner->get<std::string>() != owner || checkout == nullptr || !checkout->is_object()) {
    return std::nullopt;
  }
  return CheckoutBreadcrumb::fromJson(*checkout);
}

Task<void> CheckoutBreadcrumbStore::save(CheckoutBreadcrumb breadcrumb,
                                         ReminderAccountScope scope) {
  if (!scope.mayStore()) co_return;
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  document["owner"] = scope.owner;
  document["checkout"] = breadcrumb.toJson();
  // The lambda owns copies of the key and the finished text, so it does not depend on the document
  // when it runs.
  std::function<Task<bool>(Prefs&)> write = [key = scope.key(kPendingCheckoutKey),
                                             text = document.dump()](Prefs& prefs) {
    return prefs.setString(key, text);
  };
  auto running = ReminderOwnedPreferences::run<bool>(scope, std::move(write));
  const auto written = co_await running;
  // Only an explicit false is logged; an empty result, where the runner delivered no value, passes
  // silently.
  if (written && !*written) kBreadcrumbLog.warn("the checkout could not be stored");
}

Task<std::optional<CheckoutBreadcrumb>> CheckoutBreadcrumbStore::load(ReminderAccountScope scope) {
  std::function<Task<std::optional<CheckoutBreadcrumb>>(Prefs&)> read =
      [key = scope.key(kPendingCheckoutKey), owner = scope.owner](Prefs& prefs) {
        const auto text = prefs.getString(key);
        // The owner is checked again inside the document, in addition to the key made from the
        // scope.
        return readyTask(text ? checkoutBreadcrumbFromStored(*text, owner) : std::nullopt);
      };
  auto running =
      ReminderOwnedPreferences::run<std::optional<CheckoutBreadcrumb>>(scope, std::move(read));
  const auto found = co_await running;
  // Two optionals are folded into one: the runner's missing result and a missing or refused
  // breadcrumb both become nullopt.
  co_return found ? *found : std::nullopt;
}

// The outcome of the removal is not reported, so callers cannot rely on the entry being gone.
Task<void> CheckoutBreadcrumbStore::clear(ReminderAccountScope scope) {
  if (!scope.mayStore()) co_return;
  std::function<Task<bool>(Prefs&)> remove = [key = scope.key(kPendingCheckoutKey)](Prefs& prefs) {
    return prefs.remove(key);
  };
  auto running = ReminderOwnedPreferences::run<bool>(scope, std::move(remove));
  co_await running;
}

}  // namespace quelvo
