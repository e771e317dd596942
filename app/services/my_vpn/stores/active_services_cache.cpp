/*
 * Keeps the account's services list in one process-wide state and mirrors it to storage as JSON
 * tagged with the token owner. Saving fills memory first and then writes the file or, when no path
 * can be made, the keyring; reading tries the two places in the same order, and decoding rejects a
 * copy of another owner. Reconciling and the degraded test compare a fresh list with an older one
 * and touch no state. Refresh, invalidation and clear move one generation counter before they
 * empty configurations, so that requests begun earlier can be told from later ones.
 */
#include "services/my_vpn/stores/active_services_cache.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "channels/method_result.h"
#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/files.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "models/record_json.h"
#include "platform/secure_storage.h"
#include "services/my_vpn/stores/engine_files.h"
#include "services/my_vpn/stores/service_configuration_cache.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {

namespace {

constexpr Logger kActiveServicesCacheLog = Logger("CACHE").sign("⚠️");
// Whatever the list holds, a stored copy beyond this is not read.
constexpr size_t kStoredListMaxBytes = size_t{16} << 20;

// The list and its revision are set together and reset together. The revision tells whether the
// list still belongs to the account in use, so a new writer of one must write the other.
struct ServicesCacheState {
  std::optional<ActiveServiceList> lastKnown;
  std::optional<int64_t> lastKnownRevision;
  ValueNotifier<int64_t> refreshRequests{0};
  int64_t configurationGeneration = 0;
};

ServicesCacheState& activeServicesCacheState() {
  return lastingProcessInstance<ServicesCacheState>();
}

std::string currentOwner() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

// UTC with milliseconds, and microseconds when they are not zero.
std::string timestampText(WallTime time) {
  const auto micros = std::chrono::time_point_cast<std::chrono::microseconds>(time);
  auto text = isoUtc(std::chrono::time_point_cast<std::chrono::milliseconds>(micros));
  // The part below a millisecond goes in before the closing character: 123456 microseconds past
  // the second leave 456 here, so .123 becomes .123456.
  const auto extra = micros.time_since_epoch().count() % 1000;
  if (extra != 0 && !text.empty()) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%03d",
                  static_cast<int>(extra < 0 ? extra + 1000 : extra));
    text.insert(text.size() - 1, digits);
  }
  return text;
}

std::shared_ptr<SecureStorage> keyring() { return platformService<SecureStorage>(); }

// The stored text: the file in the support directory, or the keyring entry when there is no file
// (a list saved while the support directory could not be resolved lives only there).
Task<std::optional<std::string>> readStored() {
  if (auto path = engineSupportFile(kActiveServicesCacheFile); path && fileExists(*path)) {
    // A file that exists but cannot be read is an error, not a reason to try the keyring: save
    // writes only the file when it has a path, so the keyring copy may be older.
    auto text = readFile(*path, kStoredListMaxBytes);
    if (!text.ok()) throw std::runtime_error(text.error().message);
    co_return std::move(text.value());
  }
  auto store = keyring();
  if (!store) co_return std::nullopt;
  try {
    co_return co_await store->read(kActiveServicesCacheKey);
  } catch (const PlatformException& e) {
    // Other keyring failures go on to getCached, which logs them and answers none.
    if (e.code() != kPlatformUnavailable) throw;
    co_return std::nullopt;  // no keyring on this desktop: nothing was stored there
  }
}

// Deletes the keyring copy; a desktop without a keyring has none.
Task<void> removeKeyringCopy() {
  auto store = keyring();
  if (!store) co_return;
  try {
    co_await store->remove(kActiveServicesCacheKey);
  } catch (const PlatformException& e) {
    if (e.code() != kPlatformUnavailable) throw;
  }
}

// Gives the whole list or none: one element that is not an object rejects the others too. The
// timestamp has to parse but sets no age limit, so an old copy is still used.
std::optional<CachedActiveServices> decode(const std::string& text, const std::string& owner) {
  if (text.empty()) return std::nullopt;
  std::string error;
  auto root = parseOrderedJsonBounded(text, &error);
  if (root.is_discarded() || !root.is_object()) {
    kActiveServicesCacheLog.warn("Stored services are not a JSON object{}{}",
                                 error.empty() ? "" : ": ", error);
    return std::nullopt;
  }
  const auto* timestamp = record_json::member(root, "timestamp");
  const auto* services = record_json::member(root, "services");
  if (!timestamp || !timestamp->is_string() || !services || !services->is_array()) {
    kActiveServicesCacheLog.warn("Stored services lack a text timestamp or a services array");
    return std::nullopt;
  }
  if (!parseLenientDate(timestamp->get<std::string>())) {
    kActiveServicesCacheLog.warn("Stored services have an unreadable timestamp");
    return std::nullopt;
  }
  const auto* storedOwner = record_json::member(root, "owner");
  // An empty current owner matches nothing, not even a copy stored with an empty owner, so a list
  // saved without an owner is not shown again.
  if (!storedOwner || !storedOwner->is_string() || owner.empty() ||
      storedOwner->get<std::string>() != owner) {
    kActiveServicesCacheLog.info("Stored services belong to no current account: ignored");
    return std::nullopt;
  }
  CachedActiveServices out;
  for (const auto& element : *services) {
    if (!element.is_object()) {
      kActiveServicesCacheLog.warn("Stored services hold a non-object element");
      return std::nullopt;
    }
    out.services.push_back(std::make_shared<const ActiveService>(ActiveService::fromJson(element)));
  }
  return out;
}

bool hasProtocols(const ActiveService& service) { return !service.protocols.empty(); }

// The scope and the caller's test, as one ownership test.
std::function<bool()> ownershipTest(const ServicesRefreshArgs& args) {
  // The scope is fixed when the test is made, not when it is asked; captured later, it would
  // describe the account in use by then and miss a switch. A caller's test that answers none
  // counts as yes, like no test at all.
  auto scope = args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  return [scope, isCurrent = args.isCurrent] {
    return scope.isCurrentNativeSession() && (!isCurrent || isCurrent().value_or(true));
  };
}

}  // namespace

Task<void> ActiveServicesCacheService::save(ActiveServiceList services) {
  // Memory is set before the first wait, so readers see the new list while the write is still
  // running and also when it fails.
  auto& s = activeServicesCacheState();
  s.lastKnown = services;
  s.lastKnownRevision = MyAPI::accountRevision().value();
  try {
    RecordJson root = RecordJson::object();
    root["timestamp"] = timestampText(scheduler().wallNow());
    root["services"] = activeServicesToJson(services);
    root["owner"] = currentOwner();
    // Invalid UTF-8 in a service's text is replaced here; the library's default handler would
    // throw and the list would not be stored.
    const auto text = root.dump(-1, ' ', false, RecordJson::error_handler_t::replace);
    if (auto path = engineSupportFile(kActiveServicesCacheFile)) {
      auto status = atomicReplace(*path, text);
      if (!status.ok()) throw std::runtime_error(status.error().message);
    } else if (auto store = keyring()) {
      co_await store->write(kActiveServicesCacheKey, text);
    }
  } catch (...) {
    // Cancellation passes through to the caller; other failures end as a warning.
    rethrowIfCancelled();
    kActiveServicesCacheLog.warn("Error saving active services: {}",
                                 describeCurrentException().logLine());
  }
}

Task<std::optional<CachedActiveServices>> ActiveServicesCacheService::getCached() {
  const auto owner = currentOwner();
  try {
    auto text = co_await readStored();
    if (!text) co_return std::nullopt;
    co_return decode(*text, owner);
  } catch (...) {
    rethrowIfCancelled();
    kActiveServicesCacheLog.warn("Error reading cache: {}", describeCurrentException().logLine());
    co_return std::nullopt;
  }
}

Task<void> ActiveServicesCacheService::prime() {
  auto cached = co_await getCached();
  // An absent, rejected or empty stored list leaves memory and its revision as they were.
  if (!cached || cached->services.empty()) co_return;
  auto& s = activeServicesCacheState();
  s.lastKnown = std::move(cached->services);
  s.lastKnownRevision = MyAPI::accountRevision().value();
}

const std::optional<ActiveServiceList>& ActiveServicesCacheService::lastKnown() {
  return activeServicesCacheState().lastKnown;
}
std::optional<int64_t> ActiveServicesCacheService::lastKnownRevision() {
  return activeServicesCacheState().lastKnownRevision;
}

// A list set under revision 4 is returned while the revision is 4 and withheld once it is 5,
// although lastKnown() still gives it out.
std::optional<ActiveServiceList> ActiveServicesCacheService::lastKnownForCurrentAccount() {
  const auto& s = activeServicesCacheState();
  if (!s.lastKnownRevision || *s.lastKnownRevision != MyAPI::accountRevision().value())
    return std::nullopt;
  return s.lastKnown;
}

// Length and order follow the fresh list, so a service found only in the previous one is dropped.
// A fresh record without protocols is swapped for the whole previous record, not merged with it,
// and only if that one has protocols. A summary, a provisioning or an operation on the fresh
// record keeps it as it came. With fresh A (none) and B (two) and previous A (three), the result
// is the previous A and the fresh B.
ActiveServiceList ActiveServicesCacheService::reconcile(const ActiveServiceList& fresh,
                                                        const ActiveServiceList& previous) {
  std::map<std::string, ActiveServicePtr> byId;
  for (const auto& service : previous) {
    // For a repeated id the last previous record wins here, while isResponseDegraded keeps the
    // first.
    if (service) byId[service->id] = service;
  }
  ActiveServiceList out;
  out.reserve(fresh.size());
  for (const auto& service : fresh) {
    ActiveServicePtr kept = service;
    if (service && !service->configurationSummary && !service->provisioning &&
        !service->operation && !hasProtocols(*service)) {
      auto it = byId.find(service->id);
      if (it != byId.end() && hasProtocols(*it->second)) kept = it->second;
    }
    out.push_back(kept);
  }
  return out;
}

// One service that had protocols and now has none is enough to condemn the response. Services
// known to only one of the lists do not count, nor does a fresh record with a configuration
// summary. Unlike reconcile, a provisioning or an operation does not exempt a record.
bool ActiveServicesCacheService::isResponseDegraded(const ActiveServiceList& fresh,
                                                    const CachedActiveServices& cached) {
  // The first cached service of each id, as a look-up: an account may hold thousands.
  std::map<std::string, const ActiveService*> cachedById;
  for (const auto& old : cached.services)
    if (old) cachedById.try_emplace(old->id, old.get());
  for (const auto& service : fresh) {
    if (!service || service->configurationSummary) continue;
    const auto it = cachedById.find(service->id);
    if (it == cachedById.end()) continue;
    const ActiveService& old = *it->second;
    if (hasProtocols(old) && !hasProtocols(*service)) {
      kActiveServicesCacheLog.warn(
          "Service {} lost protocols (had {}, now 0) — treating response as degraded", service->id,
          old.protocols.size());
      return true;
    }
  }
  return false;
}

// The test is asked again after each step because listeners run inside this call and may change
// the account; a step that follows would then act on the wrong one.
Task<void> ActiveServicesCacheService::requestRefresh(ServicesRefreshArgs args) {
  auto test = ownershipTest(args);
  if (!test()) co_return;
  auto& s = activeServicesCacheState();
  // Moved before the listeners are told, so a configuration request that a listener starts already
  // sees the new number and is not dropped as outdated.
  ++s.configurationGeneration;
  if (!test()) co_return;
  s.refreshRequests.setValue(s.refreshRequests.value() + 1);
  if (!test()) co_return;
  Task<void> cleared =
      ServiceConfigurationCache::clear([test]() -> std::optional<bool> { return test(); });
  co_await cleared;
}

Task<void> ActiveServicesCacheService::invalidateAfterReinstallOrChangeLocation(
    std::string serviceId, ServicesRefreshArgs args) {
  auto scope = args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  // The scope is settled once for the whole sequence. Left out, the later requestRefresh would
  // capture its own after the wait and could accept an account switched to meanwhile.
  ServicesRefreshArgs own{scope, args.isCurrent};
  auto test = ownershipTest(own);
  if (!test()) co_return;
  // This step and the one in requestRefresh both move the number, so a full run takes it from 7 to
  // 9. Compare it for change, not for a step of one.
  ++activeServicesCacheState().configurationGeneration;
  if (!test()) co_return;
  Task<void> invalidated = ServiceConfigurationCache::invalidate(serviceId, test);
  co_await invalidated;
  if (!test()) co_return;
  // The combined test goes along as the caller's test, so the refresh stops on the same conditions
  // as the steps above.
  ServicesRefreshArgs again{scope, [test]() -> std::optional<bool> { return test(); }};
  Task<void> refreshed = requestRefresh(again);
  co_await refreshed;
}

Task<void> ActiveServicesCacheService::clear() {
  auto& s = activeServicesCacheState();
  // No ownership test guards this path. The number moves first, so requests still in flight find
  // it changed when they finish.
  ++s.configurationGeneration;
  Task<void> cleared = ServiceConfigurationCache::clear();
  co_await cleared;
  s.lastKnown.reset();
  s.lastKnownRevision.reset();
  try {
    if (auto path = engineSupportFile(kActiveServicesCacheFile); path && fileExists(*path)) {
      // A file that vanished between the check and the removal is already in the wanted state.
      if (std::remove(path->c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("cannot delete the file");
    }
    // Done even when there was a file: with the file gone, readStored falls back to the keyring
    // and would bring an old copy back.
    co_await removeKeyringCopy();
  } catch (...) {
    rethrowIfCancelled();
    kActiveServicesCacheLog.warn("Error clearing cache: {}", describeCurrentException().logLine());
  }
}

int64_t ActiveServicesCacheService::configurationGeneration() {
  return activeServicesCacheState().configurationGeneration;
}
const ValueNotifier<int64_t>& ActiveServicesCacheService::refreshRequests() {
  return activeServicesCacheState().refreshRequests;
}

void ActiveServicesCacheService::resetForTest() {
  // Only memory is reset; a stored file or keyring entry stays and can be primed again.
  auto& s = activeServicesCacheState();
  s.lastKnown.reset();
  s.lastKnownRevision.reset();
  s.configurationGeneration = 0;
  s.refreshRequests.setValue(0);
}

}  // namespace quelvo
