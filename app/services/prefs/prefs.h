#pragma once
// Prefs: the process-wide key-value preferences object every subsystem reads and writes.
// Opened once (all values loaded into memory through the backend); reads answer from memory
// at once, writes update memory at once and answer whether the value reached the disk.
//
//   Prefs& prefs = *co_await Prefs::instance();
//   auto plan = prefs.getString("best_location_plan_v1");
//   co_await prefs.setBool("desktop.tray.v1", true);
//
// Keys are given without the file's key prefix; Prefs adds it on write and strips it on read.
// Tests: Prefs::resetForTest({{"key", value}}) starts over on an in-memory backend.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "services/prefs/prefs_backend.h"

namespace quelvo {

class Prefs {
 public:
  // Opens on first use; after a failed open the next call tries again.
  static Task<Prefs*> instance();
  // The open instance, or nullptr before the first successful open.
  static Prefs* current();

  std::optional<std::string> getString(std::string_view key) const;
  std::optional<bool> getBool(std::string_view key) const;
  std::optional<int64_t> getInt(std::string_view key) const;
  // Integers read as doubles too.
  std::optional<double> getDouble(std::string_view key) const;
  std::optional<std::vector<std::string>> getStringList(std::string_view key) const;
  std::optional<PrefValue> get(std::string_view key) const;
  bool containsKey(std::string_view key) const;
  std::vector<std::string> getKeys() const;  // sorted

  Task<bool> setString(std::string key, std::string value);
  Task<bool> setBool(std::string key, bool value);
  Task<bool> setInt(std::string key, int64_t value);
  Task<bool> setDouble(std::string key, double value);
  Task<bool> setStringList(std::string key, std::vector<std::string> value);
  Task<bool> remove(std::string key);
  // Asks the backend again (the store's memory, not the file).
  Task<void> reload();

  // Drops the instance and installs an in-memory backend holding these (unprefixed) values.
  static void resetForTest(const PrefsEntries& values = {});
  // Drops the instance only, so that the next instance() opens on the installed backend.
  static void closeForTest();

  Prefs(std::shared_ptr<PrefsBackend> backend, PrefsEntries values);

 private:
  Task<bool> set(std::string type, std::string key, PrefValue value);
  const PrefValue* find(std::string_view key) const;

  std::shared_ptr<PrefsBackend> backend_;
  PrefsEntries values_;  // unprefixed keys
  LifetimeGuard lifetime_;
};

}  // namespace quelvo
