#pragma once
// The factory of a widget that keeps its options in `o`.
#include <memory>
#include <type_traits>
#include <utility>

#include "widgets/element.h"

namespace quelvo {

// A new W holding `options`, keyed by the options' key where they carry one; W built from the
// options where it takes them, else filled in after.
template <class W, class Options>
Widget widgetWithOptions(Options options) {
  std::shared_ptr<W> w;
  if constexpr (std::is_constructible_v<W, Options&&>) {
    w = std::make_shared<W>(std::move(options));
  } else {
    w = std::make_shared<W>();
    w->o = std::move(options);
  }
  if constexpr (requires(const Options& given) { given.key; }) w->key = w->o.key;
  return w;
}

}  // namespace quelvo
