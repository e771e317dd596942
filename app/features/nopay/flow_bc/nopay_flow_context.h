#pragma once
// What a trial flow holds of the home page across its waits: the page's context and its
// navigator, each answering none once it is gone, so work resumed after the page died touches
// nothing of it.
#include <functional>
#include <utility>

#include "foundation/lifetime.h"
#include "widgets/element.h"
#include "widgets/navigator.h"

namespace quelvo {

class NopayFlowContext {
 public:
  NopayFlowContext() = default;
  // get answers the context while the page lives, none after.
  explicit NopayFlowContext(std::function<BuildContext*()> get) : get_(std::move(get)) {}
  // The context of a state, for as long as that state is mounted.
  static NopayFlowContext of(const StateBase& state);

  BuildContext* get() const { return get_ ? get_() : nullptr; }
  bool mounted() const { return get() != nullptr; }

 private:
  std::function<BuildContext*()> get_;
};

class NopayNavigatorHandle {
 public:
  NopayNavigatorHandle() = default;
  // The navigator above the context, taken now.
  explicit NopayNavigatorHandle(const NopayFlowContext& context);

  NavigatorState* get() const;

 private:
  NavigatorState* navigator_ = nullptr;
  Alive alive_;
};

}  // namespace quelvo
