#pragma once
// A trial request awaited with its refusal caught: the answer, or the NopayError it raised.
#include <optional>

#include "features/nopay/models/nopay_error.h"
#include "foundation/task.h"

namespace quelvo {

template <class T>
struct NopayAnswer {
  std::optional<T> value;
  std::optional<NopayError> error;  // set exactly when the request was refused
};

// Makes the request inside the catch, so a refusal raised by the call itself counts too; any
// other exception passes on.
template <class T, class Ask>
Task<NopayAnswer<T>> nopayAnswerOf(Ask ask) {
  NopayAnswer<T> out;
  try {
    Task<T> asking = ask();
    out.value = co_await asking;
  } catch (const NopayError& e) {
    out.error = e;
  }
  co_return out;
}

}  // namespace quelvo
