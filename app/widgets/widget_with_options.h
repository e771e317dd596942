#pragma once
// The factory of a widget that keeps its options in `o`.
#include <memory>
#include <type_traits>
#include <utility>

#include "widgets/element.h"

namespace quelvo {

// A new W holding `options`: built from them where it takes them, else filled in after.
template <class W, class Options>
std::shared_ptr<W> newWithOptions(Options options) {
  if constexpr (std::is_constructible_v<W, Options&&>) {
    return std::make_shared<W>(std::move(options));
  } else {
    auto w = std::make_shared<W>();
    w->o = std::move(options);
    return w;
  }
}

// A new W holding `options`, keyed by the options' key where they carry one.
template <class W, class Options>
Widget widgetWithOptions(Options options) {
  std::shared_ptr<W> w = newWithOptions<W>(std::move(options));
  if constexpr (requires(const Options& given) { given.key; }) w->key = w->o.key;
  return w;
}

// A new W holding `options` under a key of the widget's own.
template <class W, class Options>
Widget widgetWithOptions(Options options, Key key) {
  std::shared_ptr<W> w = newWithOptions<W>(std::move(options));
  w->key = std::move(key);
  return w;
}

}  // namespace quelvo
