/*
 * Keeps one process-wide backend pointer and the factory that fills it, and implements the
 * in-memory backend over a plain vector. current() runs the factory only while the pointer is
 * null, so setFallback() changes nothing for a backend already held, whereas install() replaces it
 * at once. Installing null makes the next current() build a new one.
 */
#include "services/prefs/prefs_backend.h"

#include <algorithm>

#include "services/prefs/atomic_prefs_store.h"
#include "services/prefs/prefs_files.h"

namespace quelvo {
namespace {

std::shared_ptr<PrefsBackend>& slot() {
  static std::shared_ptr<PrefsBackend> backend;
  return backend;
}

PrefsBackend::Factory& fallback() {
  static PrefsBackend::Factory make = [] { return std::make_shared<AtomicPrefsStore>(); };
  return make;
}

}  // namespace

std::shared_ptr<PrefsBackend> PrefsBackend::current() {
  if (!slot()) slot() = fallback()();
  return slot();
}

void PrefsBackend::install(std::shared_ptr<PrefsBackend> backend) { slot() = std::move(backend); }

std::shared_ptr<PrefsBackend> PrefsBackend::installed() { return slot(); }

void PrefsBackend::setFallback(Factory make) { fallback() = std::move(make); }

InMemoryPrefsBackend::InMemoryPrefsBackend(PrefsEntries initial) : entries_(std::move(initial)) {}

Task<bool> InMemoryPrefsBackend::setValue(std::string, std::string fullKey, PrefValue value) {
  // An overwritten key keeps its position and a new one goes to the end, so the order of first
  // insertion survives updates.
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const auto& e) { return e.first == fullKey; });
  if (it != entries_.end()) {
    it->second = std::move(value);
  } else {
    entries_.emplace_back(std::move(fullKey), std::move(value));
  }
  return readyTask(true);
}

Task<bool> InMemoryPrefsBackend::remove(std::string fullKey) {
  std::erase_if(entries_, [&](const auto& e) { return e.first == fullKey; });
  return readyTask(true);
}

Task<PrefsEntries> InMemoryPrefsBackend::getAll() {
  return getAllWithParameters(PrefsFilter(std::string(prefs_files::kKeyPrefix)));
}

Task<PrefsEntries> InMemoryPrefsBackend::getAllWithParameters(PrefsFilter filter) {
  PrefsEntries out;
  for (const auto& e : entries_) {
    // A key shorter than the prefix compares unequal and is left out; an empty prefix matches
    // every entry.
    if (e.first.compare(0, filter.prefix.size(), filter.prefix) == 0) out.push_back(e);
  }
  return readyTask(std::move(out));
}

Task<bool> InMemoryPrefsBackend::flush() { return readyTask(true); }

}  // namespace quelvo
