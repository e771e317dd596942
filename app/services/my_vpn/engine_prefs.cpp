/*
 * Keeps the process-wide preferences, a memory store until another is set, and implements that
 * store. The scoped class swaps in a fresh store and puts the previous one back at its end, so
 * nested scopes have to end in reverse order.
 */
#include "services/my_vpn/engine_prefs.h"

#include <stdexcept>

namespace quelvo {
namespace {

std::shared_ptr<EnginePrefs>& slot() {
  static std::shared_ptr<EnginePrefs> prefs = std::make_shared<MemoryEnginePrefs>();
  return prefs;
}

// A missing key gives none, but a stored value of another type throws: after setBool("a", true),
// getInt("a") fails.
template <class T>
std::optional<T> read(const MemoryEnginePrefs& p, const std::string& key) {
  if (p.failReads) throw std::runtime_error("preferences unreadable");
  auto it = p.values.find(key);
  if (it == p.values.end()) return std::nullopt;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  throw std::runtime_error("preference " + key + " has another type");
}

}  // namespace

// The reference does not own the store; it may dangle once `setEnginePrefs` has replaced it and
// the returned pointer is dropped.
EnginePrefs& enginePrefs() { return *slot(); }

std::shared_ptr<EnginePrefs> setEnginePrefs(std::shared_ptr<EnginePrefs> prefs) {
  return std::exchange(slot(), std::move(prefs));
}

Task<std::optional<int64_t>> MemoryEnginePrefs::getInt(std::string key) {
  co_return read<int64_t>(*this, key);
}

Task<std::optional<bool>> MemoryEnginePrefs::getBool(std::string key) { co_return read<bool>(*this, key); }

Task<void> MemoryEnginePrefs::setInt(std::string key, int64_t value) {
  if (failWrites) throw std::runtime_error("preferences not writable");
  values[key] = value;
  co_return;
}

Task<void> MemoryEnginePrefs::setBool(std::string key, bool value) {
  if (failWrites) throw std::runtime_error("preferences not writable");
  values[key] = value;
  co_return;
}

// `prefs_` is declared before `previous_` and so exists when the second initialiser installs it.
ScopedMemoryEnginePrefs::ScopedMemoryEnginePrefs()
    : prefs_(std::make_shared<MemoryEnginePrefs>()), previous_(setEnginePrefs(prefs_)) {}

ScopedMemoryEnginePrefs::~ScopedMemoryEnginePrefs() { setEnginePrefs(previous_); }

}  // namespace quelvo
