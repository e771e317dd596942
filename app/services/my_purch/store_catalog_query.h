#pragma once
// The batched product query of a catalogue load: 20 ids a batch, 4 batches in flight, each batch
// retried once, the answers merged in batch order.
#include <functional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "platform/store_client.h"

namespace quelvo {

class StoreProductIds;

using StoreCatalogQueryFn = std::function<Task<StoreProductQuery>(std::vector<std::string>)>;

inline constexpr size_t kStoreCatalogBatchSize = 20;
inline constexpr size_t kStoreCatalogWave = 4;

Task<StoreProductQuery> queryStoreCatalog(const StoreProductIds& ids, StoreCatalogQueryFn query);

}  // namespace quelvo
