/*
 * Holds full service records in one process-wide map mirrored by a JSON file, and uses a clear and
 * a file generation to tell whether that map is still valid. Getting, storing and reconciling bind
 * the caller's test to the clear generation, load memory and queue a step on the serial chain; the
 * step checks again, and one that changes entries writes a copy before memory takes it.
 * Invalidating and clearing work the other way round: they raise the clear generation and change
 * memory at once, so steps queued earlier fail their test, and write the file afterwards.
 */
#include "services/my_vpn/stores/service_configuration_cache.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/files.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "foundation/scheduler.h"
#include "foundation/serial_chain.h"
#include "models/record_json.h"
#include "services/my_vpn/stores/engine_files.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {

namespace {

constexpr Logger kServiceConfigurationCacheLog("CONFIG CACHE");

// Memory is valid only while both loaded generations equal the current ones. They start at -1,
// which the counters, starting at 0 and only raised, do not reach.
struct CacheState {
  RecordJson entries = RecordJson::object();
  bool loaded = false;
  int64_t loadedClearGeneration = -1;
  int64_t loadedFileGeneration = -1;
  // The queued read that concurrent callers share, so several operations starting together cause
  // one file read.
  std::optional<Task<bool>> loadInFlight;

  int64_t clearGeneration = 0;
  int64_t fileGeneration = 0;
  // Set while the file may hold dropped entries or a replacement whose outcome is not known;
  // readStep then takes an empty map instead of the file.
  bool fileUntrusted = false;
  SerialChain physical;
};

CacheState& configurationCacheState() { return lastingProcessInstance<CacheState>(); }

using Test = ServiceConfigurationCache::Test;

bool memoryValid() {
  const auto& s = configurationCacheState();
  return s.loaded && s.loadedClearGeneration == s.clearGeneration &&
         s.loadedFileGeneration == s.fileGeneration;
}

// Stamps the entries with the generations of this moment, so a caller that raises a counter has to
// do it before this call, or memory is stale at once.
void accept(RecordJson entries) {
  auto& s = configurationCacheState();
  s.entries = std::move(entries);
  s.loaded = true;
  s.loadedClearGeneration = s.clearGeneration;
  s.loadedFileGeneration = s.fileGeneration;
}

bool holds(const Test& test) { return test && test(); }

// Invalid UTF-8 is replaced instead of thrown on, so one bad byte in a record does not make the
// whole write fail.
std::string compact(const RecordJson& value) {
  return value.dump(-1, ' ', false, RecordJson::error_handler_t::replace);
}

// The file as a map; anything unusable reads as an empty cache.
RecordJson readEntries(const std::string& path) {
  auto text = readFile(path, kServiceConfigurationsMaxBytes);
  if (!text.ok()) {
    // A missing file is the normal first start and stays silent; the other errors warn. Either way
    // the cache starts empty.
    if (text.error().code == EFBIG)
      kServiceConfigurationCacheLog.warn("stored configurations over {} bytes: starting empty",
                                         kServiceConfigurationsMaxBytes);
    else if (text.error().code != ENOENT)
      kServiceConfigurationCacheLog.warn("stored configurations unreadable: {}",
                                         text.error().message);
    return RecordJson::object();
  }
  std::string error;
  auto parsed = parseOrderedJsonBounded(text.value(), &error);
  if (parsed.is_discarded() || !parsed.is_object()) {
    kServiceConfigurationCacheLog.warn(
        "stored configurations are not a JSON object{}{}: starting empty",
        error.empty() ? "" : ": ", error);
    return RecordJson::object();
  }
  RecordJson kept = RecordJson::object();
  // Entries that are not objects are left out, so a file with {"a":{},"b":3} loads as {"a":{}}.
  for (auto& [key, value] : parsed.items()) {
    if (value.is_object()) kept[key] = std::move(value);
  }
  return kept;
}

// Reads the file into memory under `test`; false when the test failed.
Task<bool> readStep(Test test) {
  auto& s = configurationCacheState();
  try {
    if (!holds(test)) co_return false;
    if (s.fileUntrusted) {
      accept(RecordJson::object());
      co_return true;
    }
    auto path = engineSupportFile(kServiceConfigurationsFile);
    accept(path ? readEntries(*path) : RecordJson::object());
    co_return true;
  } catch (const std::exception& e) {
    kServiceConfigurationCacheLog.warn("reading stored configurations failed: {}",
                                       describeCurrentException().logLine());
    if (!holds(test)) co_return false;
    // A failed read still gives valid, empty memory, which lets load finish instead of trying the
    // same file over and over.
    accept(RecordJson::object());
    co_return true;
  }
}

// Runs `read` on the chain, shared by every caller that needs memory at the same time.
Task<void> load(Test test) {
  auto& s = configurationCacheState();
  // The shared read runs under the test of the caller who started it. If that test fails, memory
  // stays invalid, and a waiter whose own test still holds goes round again and starts a read
  // itself.
  while (true) {
    if (memoryValid()) co_return;
    if (!holds(test)) co_return;
    if (!s.loadInFlight) {
      Task<bool> task = s.physical.run<bool>([test] { return readStep(test); });
      s.loadInFlight = task;
      // Compares task identity, so a caller that resumes late does not drop a newer read that has
      // taken the place of its own.
      auto same = [&] { return s.loadInFlight && s.loadInFlight->state() == task.state(); };
      try {
        co_await task;
      } catch (...) {
        if (same()) s.loadInFlight.reset();
        throw;
      }
      if (same()) s.loadInFlight.reset();
      continue;
    }
    // An ordinary failure of the shared read is swallowed and the loop tries again; only a
    // cancellation gets out.
    Task<bool> shared = *s.loadInFlight;
    try {
      co_await shared;
    } catch (...) {
      rethrowIfCancelled();
    }
    if (!holds(test)) co_return;
    if (memoryValid()) co_return;
  }
}

// Writes `text` as the file under `test`; a write that lost its owner after the rename deletes it.
bool persist(const std::string& text, const Test& test) {
  auto& s = configurationCacheState();
  if (!holds(test)) return false;
  auto path = engineSupportFile(kServiceConfigurationsFile);
  if (!path) return false;
  bool committed = false;
  AtomicWriteOptions options;
  options.tempPath = *path + ".tmp";
  std::remove(options.tempPath.c_str());  // a crash's leftover would refuse the exclusive create
  // The last check before the file changes: an error here stops the rename. Past it, the file is
  // marked untrusted and its generation raised before the outcome is known, so memory loaded at
  // file generation 4 is stale at 5 until the caller accepts the new entries.
  options.beforeRename = [&](const std::string&) -> Status {
    if (!holds(test)) return Error{ECANCELED, "superseded"};
    committed = true;
    s.fileUntrusted = true;
    ++s.fileGeneration;
    return {};
  };
  auto status = atomicReplace(*path, text, options);
  if (!status.ok()) {
    if (committed)
      kServiceConfigurationCacheLog.debug("configurations write failed after its commit began: {}",
                                          status.error().message);
    else if (status.error().code != ECANCELED)
      kServiceConfigurationCacheLog.warn("writing configurations failed: {}",
                                         status.error().message);
    std::remove(options.tempPath.c_str());
    return false;
  }
  // The test can fail while the replacement is under way. The file then holds superseded entries,
  // so it is removed and its generation raised once more.
  if (!holds(test)) {
    s.fileUntrusted = true;
    std::remove(path->c_str());
    ++s.fileGeneration;
    return false;
  }
  s.fileUntrusted = false;
  return true;
}

// The bound is strict: an entry saved 23 h 59 min ago is fresh, one saved exactly 24 h ago is not.
// A missing or unreadable date counts as stale.
bool isFresh(const RecordJson& entry) {
  const auto* saved = record_json::member(entry, "saved");
  if (!saved || !saved->is_string()) return false;
  auto date = parseLenientDate(saved->get<std::string>());
  if (!date) return false;
  return saturatingSince(scheduler().wallNow(), date->time) < kServiceConfigurationFreshFor;
}

// A missing or non-string field reads as empty, so comparing owner, id and version needs no
// separate check.
std::string textOf(const RecordJson& entry, const char* key) {
  const auto* value = record_json::member(entry, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// The version check here is what lets getStep and putStep dereference configurationVersion without
// testing it.
bool preconditions(const std::string& owner, const ActiveServicePtr& service,
                   const Test& isCurrent) {
  return holds(isCurrent) && !owner.empty() && service && service->configurationVersion &&
         !service->configurationVersion->empty();
}

// Tied to one clear generation: a test made at 7 fails for good once a clear or an invalidation
// raises it to 8, even if the caller's own test still holds.
Test operationTest(int64_t generation, Test isCurrent) {
  return [generation, isCurrent = std::move(isCurrent)] {
    return configurationCacheState().clearGeneration == generation && holds(isCurrent);
  };
}

// The test holds and memory is valid (read again when it is not).
Task<bool> ensureMemory(Test test) {
  // Runs inside a chain step and therefore reads directly. Going through load would queue the read
  // behind the very step that waits for it.
  if (!holds(test)) co_return false;
  if (!memoryValid()) {
    const bool read = co_await readStep(test);
    if (!read) co_return false;
  }
  co_return holds(test);
}

Task<ActiveServicePtr> getStep(std::string owner, ActiveServicePtr service, std::string protocol,
                               bool includeQr, bool allowStale, Test test) {
  if (!co_await ensureMemory(test)) co_return nullptr;
  const auto& s = configurationCacheState();
  // A request with QR accepts only the QR entry; without it the plain entry is tried first. A
  // stale or undecodable candidate leads on to the next one instead of ending the search.
  std::vector<bool> choices = includeQr ? std::vector<bool>{true} : std::vector<bool>{false, true};
  for (bool qr : choices) {
    const auto key = ServiceConfigurationCache::keyText(
        owner, service->id, *service->configurationVersion, protocol, qr);
    auto it = s.entries.find(key);
    if (it == s.entries.end()) continue;
    if (!allowStale && !isFresh(*it)) continue;
    const auto* data = record_json::member(*it, "data");
    if (!data || !data->is_object()) continue;
    try {
      co_return std::make_shared<const ActiveService>(ActiveService::fromJson(*data));
    } catch (const std::exception& e) {
      kServiceConfigurationCacheLog.warn("cached configuration of service {} does not decode: {}",
                                         service->id, describeCurrentException().logLine());
    }
  }
  co_return nullptr;
}

Task<void> putStep(std::string owner, ActiveServicePtr service, std::string protocol,
                   bool includeQr, Test test) {
  if (!co_await ensureMemory(test)) co_return;
  const auto& version = *service->configurationVersion;
  RecordJson next = RecordJson::object();
  for (const auto& [key, entry] : configurationCacheState().entries.items()) {
    // Only another version of the same owner's service is left out, under whatever protocol it was
    // stored. Entries of the same version for other protocols or QR choices stay.
    const bool olderVersion = textOf(entry, "owner") == owner &&
                              textOf(entry, "id") == service->id &&
                              textOf(entry, "version") != version;
    if (!olderVersion) next[key] = entry;
  }
  RecordJson value = RecordJson::object();
  value["owner"] = owner;
  value["id"] = service->id;
  value["version"] = version;
  value["saved"] = isoUtc(scheduler().wallNow());
  value["data"] = service->toJson();
  next[ServiceConfigurationCache::keyText(owner, service->id, version, protocol, includeQr)] =
      std::move(value);
  std::string text = compact(next);
  // Entries go from the front, the oldest first, until both limits hold: 33 entries lose one. A
  // single record above the byte limit is itself removed, leaving {}, so the text stays within the
  // limit that readEntries applies.
  while (!next.empty() && (next.size() > kServiceConfigurationsMaxEntries ||
                           text.size() > kServiceConfigurationsMaxBytes)) {
    next.erase(next.begin());
    text = compact(next);
  }
  // Memory takes the copy only after a successful write. On failure the old entries remain: still
  // valid if the rename was never allowed, stale if it was.
  if (persist(text, test) && holds(test)) accept(std::move(next));
}

Task<void> reconcileStep(std::string owner, ActiveServiceList services, Test test) {
  if (!co_await ensureMemory(test)) co_return;
  std::map<std::string, std::optional<std::string>> versions;
  for (const auto& service : services) {
    if (service) versions[service->id] = service->configurationVersion;
  }
  RecordJson next = RecordJson::object();
  for (const auto& [key, entry] : configurationCacheState().entries.items()) {
    bool drop = false;
    if (textOf(entry, "owner") == owner) {
      auto it = versions.find(textOf(entry, "id"));
      // A listed service without a version compares as empty, which matches no entry made by put,
      // so its entries go as well.
      drop = it == versions.end() || it->second.value_or("") != textOf(entry, "version");
    }
    if (!drop) next[key] = entry;
  }
  // This step only leaves entries out, so an equal count means nothing changed and the write can
  // be skipped.
  if (next.size() == configurationCacheState().entries.size()) co_return;
  if (persist(compact(next), test) && holds(test)) accept(std::move(next));
}

// Needs no ensureMemory, as the whole content comes with the call. Memory already holds it, but
// persist has raised the file generation, and without accepting again that memory would be stale.
Task<void> writeStep(RecordJson copy, Test test) {
  if (persist(compact(copy), test) && holds(test)) accept(std::move(copy));
  co_return;
}

}  // namespace

std::string ServiceConfigurationCache::keyText(const std::string& owner,
                                               const std::string& serviceId,
                                               const std::string& version,
                                               const std::string& protocol, bool includeQr) {
  // The array keeps the parts apart whatever characters they contain; plain joining would give "a"
  // with "bc" and "ab" with "c" the same key.
  return compact(RecordJson::array({owner, serviceId, version, protocol, includeQr}));
}

Task<ActiveServicePtr> ServiceConfigurationCache::get(std::string owner, ActiveServicePtr service,
                                                      std::string protocol, bool includeQr,
                                                      Test isCurrent, bool allowStale) {
  if (!preconditions(owner, service, isCurrent)) co_return nullptr;
  const int64_t generation = configurationCacheState().clearGeneration;
  Test test = operationTest(generation, isCurrent);
  co_await load(test);
  if (!holds(test)) co_return nullptr;
  Task<ActiveServicePtr> step = configurationCacheState().physical.run<ActiveServicePtr>(
      [=] { return getStep(owner, service, protocol, includeQr, allowStale, test); });
  ActiveServicePtr answer = co_await step;
  // Asked again after the wait, so a record found before a clear is not handed out after it.
  if (!holds(test)) co_return nullptr;
  co_return answer;
}

Task<void> ServiceConfigurationCache::put(std::string owner, ActiveServicePtr service,
                                          std::string protocol, bool includeQr, Test isCurrent) {
  if (!preconditions(owner, service, isCurrent)) co_return;
  Test test = operationTest(configurationCacheState().clearGeneration, isCurrent);
  co_await load(test);
  if (!holds(test)) co_return;
  Task<void> step = configurationCacheState().physical.run<void>(
      [=] { return putStep(owner, service, protocol, includeQr, test); });
  co_await step;
}

Task<void> ServiceConfigurationCache::reconcile(std::string owner, ActiveServiceList services,
                                                Test isCurrent) {
  Test test = operationTest(configurationCacheState().clearGeneration, isCurrent);
  co_await load(test);
  if (!holds(test)) co_return;
  Task<void> step = configurationCacheState().physical.run<void>(
      [=] { return reconcileStep(owner, services, test); });
  co_await step;
}

Task<void> ServiceConfigurationCache::invalidate(std::string serviceId, Test isCurrent) {
  if (!holds(isCurrent)) co_return;
  auto& s = configurationCacheState();
  const int64_t generation = s.clearGeneration;
  Test loadTest = operationTest(generation, isCurrent);
  co_await load(loadTest);
  if (!holds(loadTest)) co_return;
  // Fails the tests of operations begun earlier, so a put still queued cannot bring the service
  // back. Nothing suspends between this and the change of memory.
  const int64_t own = ++s.clearGeneration;
  // Until writeStep succeeds the file still lists the dropped entries, so a read in between must
  // not use it.
  s.fileUntrusted = true;
  RecordJson next = RecordJson::object();
  for (const auto& [key, entry] : s.entries.items()) {
    if (textOf(entry, "id") != serviceId) next[key] = entry;
  }
  s.entries = next;
  // Keeps the reduced entries usable under the raised generation without another read.
  s.loadedClearGeneration = own;
  Test test = operationTest(own, isCurrent);
  Task<void> step = s.physical.run<void>([next, test] { return writeStep(next, test); });
  co_await step;
}

Task<void> ServiceConfigurationCache::clear(OptionalTest isCurrent) {
  auto optionalHolds = [isCurrent] { return !isCurrent || isCurrent().value_or(true); };
  if (!optionalHolds()) co_return;
  auto& s = configurationCacheState();
  const int64_t own = ++s.clearGeneration;
  s.fileUntrusted = true;
  // Has to follow the raise, because accept stamps memory with the current clear generation.
  accept(RecordJson::object());
  Test test = [own, optionalHolds] {
    return configurationCacheState().clearGeneration == own && optionalHolds();
  };
  Task<void> step = s.physical.run<void>([test] { return writeStep(RecordJson::object(), test); });
  co_await step;
}

int64_t ServiceConfigurationCache::clearGeneration() {
  return configurationCacheState().clearGeneration;
}
int64_t ServiceConfigurationCache::fileGeneration() {
  return configurationCacheState().fileGeneration;
}
bool ServiceConfigurationCache::fileUntrusted() { return configurationCacheState().fileUntrusted; }

std::vector<std::string> ServiceConfigurationCache::keysInMemory() {
  std::vector<std::string> keys;
  if (!configurationCacheState().loaded) return keys;
  for (const auto& [key, entry] : configurationCacheState().entries.items()) keys.push_back(key);
  return keys;
}

void ServiceConfigurationCache::resetForTest() {
  auto& s = configurationCacheState();
  // Destroyed and built again in the same storage, so the address handed out by
  // configurationCacheState stays the same.
  s.~CacheState();
  new (&s) CacheState();
}

void ServiceConfigurationCache::dropMemoryForTest() {
  auto& s = configurationCacheState();
  s.entries = RecordJson::object();
  s.loaded = false;
  s.loadedClearGeneration = -1;
  s.loadedFileGeneration = -1;
}

}  // namespace quelvo
