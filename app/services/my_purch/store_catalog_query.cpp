/*
 * Splits the product ids into batches, asks for them in waves and merges the answers into one
 * StoreProductQuery. A failing batch does not stop the others: its ids or its error end up in the
 * merged answer.
 */
#include "services/my_purch/store_catalog_query.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/cancellation.h"
#include "services/my_purch/my_purch.h"

namespace quelvo {

namespace {

// One call of the query function; a synchronous throw counts as a raised error.
Task<std::optional<StoreProductQuery>> storeCatalogAsk(const StoreCatalogQueryFn& query,
                                                       std::vector<std::string> ids) {
  try {
    Task<StoreProductQuery> answer = query(std::move(ids));
    co_return co_await answer;
  } catch (...) {
    // A cancellation is passed on instead of being counted as a failed try, so it is not retried.
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

// Each batch shares ownership of the query function, because storeCatalogAsk takes it by reference
// and may still be suspended on it.
Task<StoreProductQuery> storeCatalogBatch(std::shared_ptr<const StoreCatalogQueryFn> query,
                                          std::vector<std::string> ids) {
  std::optional<StoreProductQuery> first = co_await storeCatalogAsk(*query, ids);
  if (!first) {
    std::optional<StoreProductQuery> second = co_await storeCatalogAsk(*query, ids);
    if (second) co_return std::move(*second);
    StoreProductQuery failed;
    // Both tries raised, so the whole batch is reported as not found, along with an error.
    failed.notFound = ids;
    failed.error =
        StoreError{"store_catalog", "query_failed", "Catalog batch could not be loaded", ""};
    co_return failed;
  }
  if (!first->error) co_return std::move(*first);
  std::optional<StoreProductQuery> second = co_await storeCatalogAsk(*query, ids);
  if (!second) co_return std::move(*first);
  // The second answer wins unless it also has an error and found less. With 12 found and then 9,
  // both with errors, the first is kept; with 12 and 12, the second is.
  if (second->error && second->found.size() < first->found.size()) co_return std::move(*first);
  co_return std::move(*second);
}

}  // namespace

Task<StoreProductQuery> queryStoreCatalog(const StoreProductIds& ids, StoreCatalogQueryFn query) {
  const auto shared = std::make_shared<const StoreCatalogQueryFn>(std::move(query));
  std::vector<std::vector<std::string>> batches;
  const auto& list = ids.ids();
  // 45 ids give batches of 20, 20 and 5.
  for (size_t i = 0; i < list.size(); i += kStoreCatalogBatchSize) {
    const size_t end = std::min(list.size(), i + kStoreCatalogBatchSize);
    batches.emplace_back(list.begin() + static_cast<ptrdiff_t>(i),
                         list.begin() + static_cast<ptrdiff_t>(end));
  }
  StoreProductQuery merged;
  for (size_t wave = 0; wave < batches.size(); wave += kStoreCatalogWave) {
    std::vector<Task<StoreProductQuery>> running;
    const size_t end = std::min(batches.size(), wave + kStoreCatalogWave);
    for (size_t b = wave; b < end; ++b) running.push_back(storeCatalogBatch(shared, batches[b]));
    // Awaiting in start order keeps the merged entries in batch order, whichever batch finishes
    // first.
    for (auto& task : running) {
      StoreProductQuery answer = co_await task;
      for (auto& entry : answer.found) merged.found.push_back(std::move(entry));
      for (auto& id : answer.notFound) merged.notFound.push_back(std::move(id));
      // The first error in batch order is kept and later ones are dropped.
      if (!merged.error && answer.error) merged.error = std::move(answer.error);
    }
  }
  co_return merged;
}

}  // namespace quelvo
