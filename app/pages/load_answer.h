#pragma once
// How a page takes the answer of the load that fills it: no longer loading, and either the loaded
// value with no error, or the failure's text over what was shown before.
#include <optional>
#include <string>

#include "services/my_api/data_or_failure.h"

namespace quelvo {

template <class T, class V>
void takeLoadAnswer(const DataOrFailure<T>& answer, bool& loading, V& value,
                    std::optional<std::string>& error) {
  loading = false;
  if (answer.isSuccess()) {
    value = *answer.value();
    error.reset();
  } else {
    error = answer.message()->display();
  }
}

}  // namespace quelvo
