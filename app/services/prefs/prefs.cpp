/*
 * Holds the preferences in memory and passes changes on to a backend. instance() starts open()
 * once and hands the same task to later callers; open() fetches the entries, strips the key prefix
 * and builds the single Prefs kept in Opened. Getters then answer from values_ alone, while set()
 * and remove() change values_ first and return the backend's task. The test helpers drop the
 * instance and raise a generation number, by which an open still in progress notices that it is
 * out of date.
 */
#include "services/prefs/prefs.h"

#include <algorithm>

#include "services/prefs/prefs_files.h"

namespace quelvo {
namespace {

const std::string kPrefix(prefs_files::kKeyPrefix);

struct Opened {
  std::unique_ptr<Prefs> prefs;
  // Kept after success too, so later calls of instance() get the same pointer from the finished
  // task.
  std::optional<Task<Prefs*>> opening;
  uint64_t generation = 0;
};

Opened& opened() {
  static Opened o;
  return o;
}

PrefsEntries stripPrefix(const PrefsEntries& entries) {
  PrefsEntries out;
  for (const auto& [key, value] : entries) {
    // The prefix is checked again, although the backend was asked to filter by it, so that
    // substr() never cuts into a key that lacks it.
    if (key.compare(0, kPrefix.size(), kPrefix) == 0)
      out.emplace_back(key.substr(kPrefix.size()), value);
  }
  return out;
}

Task<Prefs*> open() {
  auto& o = opened();
  const uint64_t generation = o.generation;
  auto backend = PrefsBackend::current();
  auto all = backend->getAllWithParameters(PrefsFilter{kPrefix, {}});
  PrefsEntries entries = co_await all;
  // closeForTest() ran during the wait. Storing the result now would bring back values from before
  // the reset.
  if (generation != o.generation) throw std::runtime_error("preferences were reset while opening");
  o.prefs = std::make_unique<Prefs>(backend, stripPrefix(entries));
  co_return o.prefs.get();
}

template <class T>
std::optional<T> as(const PrefValue* v) {
  if (v) {
    // The stored type must match exactly: a bool or a double read as an integer gives nothing
    // rather than a converted value.
    if (const T* t = std::get_if<T>(v)) return *t;
  }
  return std::nullopt;
}

}  // namespace

Prefs::Prefs(std::shared_ptr<PrefsBackend> backend, PrefsEntries values)
    : backend_(std::move(backend)), values_(std::move(values)) {}

Task<Prefs*> Prefs::instance() {
  auto& o = opened();
  // A failed task would give its error to every later caller, so it is dropped here and a new open
  // started.
  if (o.opening && o.opening->failed()) o.opening.reset();
  if (!o.opening) o.opening = open();
  return *o.opening;
}

Prefs* Prefs::current() { return opened().prefs.get(); }

// The pointer leads into values_ and is valid only until the next change or reload; the getters
// copy the value before returning.
const PrefValue* Prefs::find(std::string_view key) const {
  auto it =
      std::find_if(values_.begin(), values_.end(), [&](const auto& e) { return e.first == key; });
  return it == values_.end() ? nullptr : &it->second;
}

std::optional<std::string> Prefs::getString(std::string_view key) const {
  return as<std::string>(find(key));
}
std::optional<bool> Prefs::getBool(std::string_view key) const { return as<bool>(find(key)); }
std::optional<int64_t> Prefs::getInt(std::string_view key) const { return as<int64_t>(find(key)); }
std::optional<double> Prefs::getDouble(std::string_view key) const {
  const PrefValue* v = find(key);
  // The integer is tried first, so a stored 3 reads as 3.0.
  if (auto i = as<int64_t>(v)) return static_cast<double>(*i);
  return as<double>(v);
}
std::optional<std::vector<std::string>> Prefs::getStringList(std::string_view key) const {
  return as<std::vector<std::string>>(find(key));
}
std::optional<PrefValue> Prefs::get(std::string_view key) const {
  const PrefValue* v = find(key);
  return v ? std::optional<PrefValue>(*v) : std::nullopt;
}
bool Prefs::containsKey(std::string_view key) const { return find(key) != nullptr; }

std::vector<std::string> Prefs::getKeys() const {
  std::vector<std::string> keys;
  for (const auto& e : values_) keys.push_back(e.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Memory changes before the backend is asked, so a getter called right after sees the new value.
// If the write then fails, the value stays in memory and only the returned result tells.
Task<bool> Prefs::set(std::string type, std::string key, PrefValue value) {
  auto it =
      std::find_if(values_.begin(), values_.end(), [&](const auto& e) { return e.first == key; });
  if (it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace_back(key, value);
  }
  return backend_->setValue(std::move(type), kPrefix + key, std::move(value));
}

Task<bool> Prefs::setString(std::string key, std::string value) {
  return set("String", std::move(key), std::move(value));
}
Task<bool> Prefs::setBool(std::string key, bool value) {
  return set("Bool", std::move(key), value);
}
Task<bool> Prefs::setInt(std::string key, int64_t value) {
  return set("Int", std::move(key), value);
}
Task<bool> Prefs::setDouble(std::string key, double value) {
  return set("Double", std::move(key), value);
}
Task<bool> Prefs::setStringList(std::string key, std::vector<std::string> value) {
  return set("StringList", std::move(key), std::move(value));
}

Task<bool> Prefs::remove(std::string key) {
  // The backend is asked even when the key was not in memory.
  std::erase_if(values_, [&](const auto& e) { return e.first == key; });
  return backend_->remove(kPrefix + key);
}

Task<void> Prefs::reload() {
  // The token and the local copy of the backend let this coroutine outlive the object: if it is
  // destroyed during the wait, the fetched entries are dropped.
  auto alive = lifetime_.token();
  auto backend = backend_;
  auto all = backend->getAllWithParameters(PrefsFilter{kPrefix, {}});
  PrefsEntries entries = co_await all;
  if (alive) values_ = stripPrefix(entries);
}

void Prefs::resetForTest(const PrefsEntries& values) {
  PrefsEntries prefixed;
  for (const auto& [key, value] : values) prefixed.emplace_back(kPrefix + key, value);
  // Installed before the instance is dropped, so the next instance() opens on these values.
  PrefsBackend::install(std::make_shared<InMemoryPrefsBackend>(std::move(prefixed)));
  closeForTest();
}

void Prefs::closeForTest() {
  auto& o = opened();
  ++o.generation;
  o.opening.reset();
  // A coroutine of an earlier test may already hold the instance (its resume is queued): it is
  // kept alive, so that coroutine writes to the old backend instead of freed memory.
  static std::vector<std::unique_ptr<Prefs>> retired;
  if (o.prefs) retired.push_back(std::move(o.prefs));
}

}  // namespace quelvo
