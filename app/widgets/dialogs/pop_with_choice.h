#pragma once
// The onDone of a dialog or sheet that answers with a choice, or with none when dismissed.
#include <any>
#include <functional>
#include <optional>

#include "widgets/navigator.h"

namespace quelvo {

// Pops the navigator's top route with the choice as its result, or with no result for none;
// without a navigator it does nothing.
template <class T>
std::function<void(std::optional<T>)> popWithChoice(NavigatorState* nav) {
  return [nav](std::optional<T> choice) {
    if (!nav) return;
    if (choice) {
      nav->pop(std::any(*choice));
    } else {
      nav->pop();
    }
  };
}

}  // namespace quelvo
