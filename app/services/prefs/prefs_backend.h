#pragma once
// The seam between the key-value preferences object (Prefs) and where values are kept: the
// atomic file store in the application, an in-memory one in tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

// What a preference holds: JSON strings, booleans, numbers and lists of strings.
using PrefValue = std::variant<bool, int64_t, double, std::string, std::vector<std::string>>;
// Full keys with their values, in the store's order.
using PrefsEntries = std::vector<std::pair<std::string, PrefValue>>;

struct PrefsFilter {
  // A constructor, not an aggregate: g++ 12 destroys a brace-initialised aggregate temporary
  // twice when it is passed straight to a coroutine inside co_await.
  explicit PrefsFilter(std::string prefix = {},
                       std::optional<std::vector<std::string>> allowList = std::nullopt)
      : prefix(std::move(prefix)), allowList(std::move(allowList)) {}
  std::string prefix;
  std::optional<std::vector<std::string>> allowList;  // carried, not applied
};

class PrefsBackend {
 public:
  virtual ~PrefsBackend() = default;
  // Answers true when the value is on disk; false keeps it in memory with a retry pending.
  virtual Task<bool> setValue(std::string valueType, std::string fullKey, PrefValue value) = 0;
  virtual Task<bool> remove(std::string fullKey) = 0;
  // Entries whose key begins with the key prefix.
  virtual Task<PrefsEntries> getAll() = 0;
  virtual Task<PrefsEntries> getAllWithParameters(PrefsFilter filter) = 0;
  virtual Task<bool> flush() = 0;

  using Factory = std::function<std::shared_ptr<PrefsBackend>()>;
  // The backend Prefs opens on: the one installed, else (first use) the fallback's, which is the
  // atomic file store unless setFallback replaced it (test programs: an empty in-memory store).
  static std::shared_ptr<PrefsBackend> current();
  static void install(std::shared_ptr<PrefsBackend> backend);
  static std::shared_ptr<PrefsBackend> installed();
  static void setFallback(Factory make);
};

// Keeps everything in memory; writes always succeed. Tests seed it with full keys.
class InMemoryPrefsBackend : public PrefsBackend {
 public:
  explicit InMemoryPrefsBackend(PrefsEntries initial = {});
  Task<bool> setValue(std::string valueType, std::string fullKey, PrefValue value) override;
  Task<bool> remove(std::string fullKey) override;
  Task<PrefsEntries> getAll() override;
  Task<PrefsEntries> getAllWithParameters(PrefsFilter filter) override;
  Task<bool> flush() override;

  const PrefsEntries& entries() const { return entries_; }

 private:
  PrefsEntries entries_;
};

}  // namespace quelvo
