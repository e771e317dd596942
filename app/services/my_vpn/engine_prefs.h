#pragma once
// The few preferences the engine's small services keep, behind the key-value interface of the
// preferences store. Every operation may fail with an exception; callers catch it and go on.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "foundation/task.h"

namespace quelvo {

class EnginePrefs {
 public:
  virtual ~EnginePrefs() = default;
  virtual Task<std::optional<int64_t>> getInt(std::string key) = 0;
  virtual Task<std::optional<bool>> getBool(std::string key) = 0;
  virtual Task<void> setInt(std::string key, int64_t value) = 0;
  virtual Task<void> setBool(std::string key, bool value) = 0;
};

// The process-wide preferences the engine reads and writes.
EnginePrefs& enginePrefs();
// Replaces them (the application wires its store here; tests a memory one). Answers the previous.
std::shared_ptr<EnginePrefs> setEnginePrefs(std::shared_ptr<EnginePrefs> prefs);

// Preferences held in memory, with failure injection for tests.
class MemoryEnginePrefs : public EnginePrefs {
 public:
  using Value = std::variant<int64_t, bool>;

  Task<std::optional<int64_t>> getInt(std::string key) override;
  Task<std::optional<bool>> getBool(std::string key) override;
  Task<void> setInt(std::string key, int64_t value) override;
  Task<void> setBool(std::string key, bool value) override;

  std::map<std::string, Value> values;
  bool failReads = false;
  bool failWrites = false;
};

// Installs a fresh MemoryEnginePrefs for its lifetime.
class ScopedMemoryEnginePrefs {
 public:
  ScopedMemoryEnginePrefs();
  ~ScopedMemoryEnginePrefs();
  ScopedMemoryEnginePrefs(const ScopedMemoryEnginePrefs&) = delete;
  ScopedMemoryEnginePrefs& operator=(const ScopedMemoryEnginePrefs&) = delete;
  MemoryEnginePrefs& operator*() const { return *prefs_; }
  MemoryEnginePrefs* operator->() const { return prefs_.get(); }

 private:
  std::shared_ptr<MemoryEnginePrefs> prefs_;
  std::shared_ptr<EnginePrefs> previous_;
};

}  // namespace quelvo
