#pragma once
// The factory of a widget that keeps its options in `o`.
#include <memory>
#include <utility>

#include "widgets/element.h"

namespace quelvo {

// A new W holding `options`, keyed by the options' key.
template <class W, class Options>
Widget widgetWithOptions(Options options) {
  auto w = std::make_shared<W>();
  w->key = options.key;
  w->o = std::move(options);
  return w;
}

}  // namespace quelvo
