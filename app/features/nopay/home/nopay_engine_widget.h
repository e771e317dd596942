#pragma once
// A stateful widget of the trial that shows one engine and nothing else it is handed.
#include "features/nopay/home/nopay_engine.h"
#include "widgets/element.h"

namespace quelvo {

// The engine lives for the process (the trial's holder keeps every engine it handed out).
template <class Self, class S>
class NopayEngineWidget : public StatefulOf<Self, S> {
 public:
  explicit NopayEngineWidget(NopayEngine& e) : engine(&e) {}
  NopayEngine* engine;
};

}  // namespace quelvo
