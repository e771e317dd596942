/*
 * Keeps callbacks under rising ids and empties the map before cancel runs them, so a callback may
 * itself call add or remove.
 */
#include "services/my_purch/store_catalog_cancel.h"

#include <utility>

namespace quelvo {

void StoreCatalogCancel::cancel() {
  cancelled_ = true;
  auto callbacks = std::exchange(callbacks_, {});
  for (auto& [id, callback] : callbacks) callback();
}

uint64_t StoreCatalogCancel::add(std::function<void()> callback) {
  const uint64_t id = ++next_;
  callbacks_.emplace(id, std::move(callback));
  return id;
}

void StoreCatalogCancel::remove(uint64_t id) { callbacks_.erase(id); }

}  // namespace quelvo
