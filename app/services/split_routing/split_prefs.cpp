/*
 * Stores the split settings as preferences, with a separate key for each signed-in owner. A write
 * goes to the plain key and then to the owner's key, while a read looks at just one of them.
 * Stored JSON that is absent, undecodable or of the wrong shape reads as none, so callers need no
 * error handling for it.
 */
#include "services/split_routing/split_prefs.h"

#include "models/lenient_text.h"
#include "services/split_routing/stored_json.h"

namespace quelvo {
namespace {

// The one key an owner reads: its own scoped key when signed in, the plain key otherwise. Never
// both: the plain key may hold another account's value.
std::string readKey(std::string_view baseKey, std::string_view owner) {
  return scopedSplitPrefKey(baseKey, owner);
}

// Invalid UTF-8 in a value is replaced rather than thrown on.
std::string textOf(const RecordJson& value) {
  return value.dump(-1, ' ', false, RecordJson::error_handler_t::replace);
}

// The plain key first and awaited, then the scoped one when it differs.
Task<bool> writeScopedText(Prefs& prefs, std::string baseKey, std::string owner, std::string text) {
  // The strings are taken by value because the coroutine needs them after it suspends. The address
  // is kept to recognise the store again after the first write.
  Prefs* const store = &prefs;
  const std::string scoped = scopedSplitPrefKey(baseKey, owner);
  const bool base = co_await store->setString(baseKey, text);
  // For a signed-out owner both keys are the same, so one write is enough.
  if (scoped == baseKey) co_return base;
  if (Prefs::current() != store) co_return false;  // the store was replaced while writing
  // Attempted even when the plain write failed; the result is true only when both succeeded.
  const bool own = co_await store->setString(scoped, std::move(text));
  co_return base&& own;
}

Task<bool> writeScopedBool(Prefs& prefs, std::string baseKey, std::string owner, bool on) {
  Prefs* const store = &prefs;
  const std::string scoped = scopedSplitPrefKey(baseKey, owner);
  const bool base = co_await store->setBool(baseKey, on);
  if (scoped == baseKey) co_return base;
  // As for text, the scoped write is skipped and the result is false once another store is
  // current.
  if (Prefs::current() != store) co_return false;
  const bool own = co_await store->setBool(scoped, on);
  co_return base&& own;
}

std::optional<std::string> nonEmptyText(const Prefs& prefs, std::string_view baseKey,
                                        std::string_view owner) {
  auto text = prefs.getString(readKey(baseKey, owner));
  // An empty text counts as nothing stored.
  if (!text || text->empty()) return std::nullopt;
  return text;
}

}  // namespace

std::string scopedSplitPrefKey(std::string_view baseKey, std::string_view owner) {
  // A blank owner means signed out. Base "k" with owner " 42 " gives "k:42", the same key as for
  // "42".
  const std::string trimmed = trimText(owner);
  if (trimmed.empty()) return std::string(baseKey);
  return std::string(baseKey) + ":" + trimmed;
}

bool isSplitTunnelPerDeviceOnly(const Prefs& prefs, std::string_view owner) {
  return prefs.getBool(readKey(kSplitPerDeviceOnlyKey, owner)).value_or(false);
}

Task<bool> setSplitTunnelPerDeviceOnly(Prefs& prefs, std::string owner, bool on) {
  return writeScopedBool(prefs, std::string(kSplitPerDeviceOnlyKey), std::move(owner), on);
}

std::optional<LocationSplitConfig> readLocalLocationSplitConfig(const Prefs& prefs,
                                                                std::string_view owner) {
  const auto text = nonEmptyText(prefs, kSplitLocalLocationConfigKey, owner);
  if (!text) return std::nullopt;
  const auto decoded = decodeStoredJson(*text);
  // Text that does not decode and JSON that is not an object end alike, as does an object fromJson
  // throws on below.
  if (!decoded || !decoded->is_object()) return std::nullopt;
  try {
    return LocationSplitConfig::fromJson(*decoded);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Task<bool> writeLocalLocationSplitConfig(Prefs& prefs, std::string owner,
                                         const LocationSplitConfig& config) {
  // The text is made before the task is returned, so config need not outlive this call.
  return writeScopedText(prefs, std::string(kSplitLocalLocationConfigKey), std::move(owner),
                         textOf(config.toJson()));
}

std::optional<std::string> readLocalRelayRulesRaw(const Prefs& prefs, std::string_view owner) {
  // Returned undecoded, and an empty text comes back as it is, unlike in the two JSON readers.
  return prefs.getString(readKey(kSplitLocalRelayRulesKey, owner));
}

Task<bool> writeLocalRelayRulesRaw(Prefs& prefs, std::string owner, std::string text) {
  return writeScopedText(prefs, std::string(kSplitLocalRelayRulesKey), std::move(owner),
                         std::move(text));
}

std::optional<std::vector<RecordJson>> readLocalFreeSplitRules(const Prefs& prefs,
                                                               std::string_view owner) {
  const auto text = nonEmptyText(prefs, kSplitLocalFreeSplitRulesKey, owner);
  if (!text) return std::nullopt;
  const auto decoded = decodeStoredJson(*text);
  // A stored "[]" passes and gives an empty list, which callers can tell from none, meaning
  // nothing usable is stored.
  if (!decoded || !decoded->is_array()) return std::nullopt;
  std::vector<RecordJson> rules;
  for (const auto& entry : *decoded) {
    // Other elements are dropped one by one: an object, a 3 and another object give two rules.
    if (entry.is_object()) rules.push_back(entry);
  }
  return rules;
}

Task<bool> writeLocalFreeSplitRules(Prefs& prefs, std::string owner,
                                    const std::vector<RecordJson>& rules) {
  // Starting from an array makes an empty list write "[]"; a default value would write "null",
  // which the reader takes as none.
  RecordJson list = RecordJson::array();
  for (const auto& rule : rules) list.push_back(rule);
  return writeScopedText(prefs, std::string(kSplitLocalFreeSplitRulesKey), std::move(owner),
                         textOf(list));
}

}  // namespace quelvo
