#pragma once
// The proof of the app's store environment that a shared VPN's store quote is issued under, and
// whether a quote may be sold under it.
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/shared_store_quote.h"

namespace quelvo {

struct SharedAppleAppProof {
  std::string signedTransaction;
  std::string environment;

  // An available App Store quote issued for this environment.
  bool permits(const SharedStoreQuote& quote) const {
    return quote.provider == "apple" && quote.available && quote.expectedEnvironment == environment;
  }
};

class SharedAppleEnvironment {
 public:
  // The platform store's proof, or none (always none on this desktop).
  static Task<std::optional<SharedAppleAppProof>> read();
};

}  // namespace quelvo
