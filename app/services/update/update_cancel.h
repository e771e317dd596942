#pragma once
// Stops one download run: every transfer step checks it, and the request in flight is cancelled.
#include "services/my_api/http/cancel_token.h"

namespace quelvo {

class UpdateCancel {
 public:
  bool cancelled() const { return token_.cancelled(); }
  void cancel() const {
    if (!token_.cancelled()) token_.cancel("cancelled");
  }
  const CancelToken& token() const { return token_; }

 private:
  CancelToken token_;  // copies share it
};

}  // namespace quelvo
