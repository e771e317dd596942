#include "services/notifications/inbox_account_cache.h"

#include <utility>

#include "foundation/json_util.h"

namespace quelvo {
namespace {

Task<void> inboxCacheGuarded(InboxCacheOwner owner, InboxAccountCache::Change change) {
  if (!owner.current()) co_return;
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (prefs == nullptr || !owner.current()) co_return;
  auto changing = change(*prefs);
  co_await changing;
}

Task<bool> inboxCacheBarrier() { return readyTask(true); }

Task<void> inboxCacheStore(Prefs& prefs, std::string key, std::string text, InboxCacheOwner owner) {
  if (!owner.current()) co_return;
  auto storing = prefs.setString(std::move(key), std::move(text));
  co_await storing;
}

Task<void> inboxCacheRemoveKeys(Prefs& prefs, std::vector<std::string> keys,
                                InboxCacheOwner owner) {
  for (auto& key : keys) {
    if (!owner.current()) co_return;
    auto removing = prefs.remove(std::move(key));
    co_await removing;
  }
}

}  // namespace

Task<void> InboxAccountCache::_mutate(InboxCacheOwner owner, Change change) {
  std::function<Task<void>()> step = [owner = std::move(owner), change = std::move(change)] {
    return inboxCacheGuarded(owner, change);
  };
  return chain_.run<void>(std::move(step));
}

Task<std::optional<InboxCacheRecord>> InboxAccountCache::read(std::string key,
                                                              InboxCacheOwner owner) {
  if (owner.owner.empty() || !owner.current()) co_return std::nullopt;
  if (!chain_.idle()) {
    // Every change queued before this read has run once this step runs.
    auto waiting = chain_.run<bool>(inboxCacheBarrier);
    co_await waiting;
  }
  if (!owner.current()) co_return std::nullopt;
  auto opening = Prefs::instance();
  Prefs* prefs = co_await opening;
  if (prefs == nullptr || !owner.current()) co_return std::nullopt;
  const auto text = prefs->getString(key);
  if (!text || text->empty()) co_return std::nullopt;
  std::string error;
  const nlohmann::json doc = parseJsonBounded(*text, &error);
  if (doc.is_discarded()) throw std::runtime_error("inbox cache: " + error);
  const nlohmann::json* stored = jsonMember(doc, "owner");
  const nlohmann::json* items = jsonMember(doc, "items");
  if (stored == nullptr || !stored->is_string() || stored->get<std::string>() != owner.owner ||
      items == nullptr || !items->is_array()) {
    co_return std::nullopt;
  }
  InboxCacheRecord record;
  record.items = *items;
  if (const nlohmann::json* unread = jsonMember(doc, "unread");
      unread && unread->is_number_integer() && unread->get<int64_t>() >= 0) {
    record.unread = unread->get<int64_t>();
  }
  co_return record;
}

Task<void> InboxAccountCache::write(std::string key, nlohmann::ordered_json items,
                                    InboxCacheOwner owner, std::optional<int64_t> unread) {
  if (owner.owner.empty()) return readyTask();
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  doc["owner"] = owner.owner;
  doc["items"] = std::move(items);
  if (unread) doc["unread"] = *unread;
  std::string text = doc.dump();
  return _mutate(owner, [key = std::move(key), text = std::move(text), owner](Prefs& prefs) {
    return inboxCacheStore(prefs, key, text, owner);
  });
}

Task<void> InboxAccountCache::remove(std::vector<std::string> keys, InboxCacheOwner owner) {
  return _mutate(owner, [keys = std::move(keys), owner](Prefs& prefs) {
    return inboxCacheRemoveKeys(prefs, keys, owner);
  });
}

}  // namespace quelvo
