#include "services/service_history_cache.h"

#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

struct ServiceHistoryCacheSlot {
  std::optional<std::string> key;
  std::optional<ServiceHistoryCache::Items> items;
  Subscription revisionListener;
  // The notifier listened to (a test's fresh MyAPI brings another one).
  const void* listenedTo = nullptr;
};

ServiceHistoryCacheSlot& historyCacheSlot() {
  // Never destroyed: nothing at exit may run after the notifier it listens to went.
  static auto* slot = new ServiceHistoryCacheSlot();
  return *slot;
}

std::string historyKeyPrefix(const AccountRequestScope& scope) {
  return std::to_string(scope.expectedAccountRevision()) + "|" + scope.owner() + "|";
}

}  // namespace

std::string ServiceHistoryCache::_keyOf(const AccountRequestScope& scope,
                                        const std::optional<std::string>& language) {
  return historyKeyPrefix(scope) + language.value_or("");
}

std::optional<ServiceHistoryCache::Items> ServiceHistoryCache::read(
    const AccountRequestScope& scope, const std::optional<std::string>& language) {
  if (!scope.isCurrentNativeSession()) return std::nullopt;
  auto& slot = historyCacheSlot();
  if (slot.key && *slot.key == _keyOf(scope, language)) return slot.items;
  // Another account's or revision's entry goes; the same account's in another language stays.
  if (slot.key && slot.key->rfind(historyKeyPrefix(scope), 0) != 0) clear();
  return std::nullopt;
}

void ServiceHistoryCache::write(const AccountRequestScope& scope,
                                const std::optional<std::string>& language,
                                const std::vector<ServiceHistoryItem>& items) {
  if (!scope.isCurrentNativeSession()) return;
  auto& slot = historyCacheSlot();
  const auto& revision = MyAPI::accountRevision();
  if (slot.listenedTo != &revision) {
    slot.revisionListener = revision.addListener([] { clear(); });
    slot.listenedTo = &revision;
  }
  slot.key = _keyOf(scope, language);
  slot.items = std::make_shared<const std::vector<ServiceHistoryItem>>(items);
}

void ServiceHistoryCache::clear() {
  auto& slot = historyCacheSlot();
  slot.key.reset();
  slot.items.reset();
}

void ServiceHistoryCache::resetForTest() {
  auto& slot = historyCacheSlot();
  clear();
  slot.revisionListener = Subscription();
  slot.listenedTo = nullptr;
}

}  // namespace quelvo
