/*
 * Asks the platform store for its signed app proof and repackages it, answering none when the
 * store, the proof or its signed transaction is absent.
 */
#include "services/my_purch/shared_apple_environment.h"

#include "channels/plugin_registry.h"
#include "platform/store_client.h"

namespace quelvo {

Task<std::optional<SharedAppleAppProof>> SharedAppleEnvironment::read() {
  const std::shared_ptr<StoreAppEnvironment> store = platformService<StoreAppEnvironment>();
  if (!store) co_return std::nullopt;
  auto reading = store->read();
  const std::optional<StoreAppProof> proof = co_await reading;
  if (!proof || proof->signedTransaction.empty()) co_return std::nullopt;
  co_return SharedAppleAppProof{proof->signedTransaction, proof->environment};
}

}  // namespace quelvo
