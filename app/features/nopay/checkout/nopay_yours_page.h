#pragma once
// The page after a purchase of the tested route: a check mark, that the route is now the user's
// (connected, or ready to connect when the own service did not come up), the route's row, and a
// button back to where the keep started. Logged once as screen "A8".
#include <memory>
#include <string>

#include "features/nopay/checkout/nopay_after_payment.h"
#include "features/nopay/checkout/nopay_order_builder.h"
#include "features/nopay/home/nopay_engine.h"
#include "utils/page_registry.h"
#include "widgets/element.h"

namespace quelvo {

class NopayYoursPage : public StatefulWidget {
 public:
  explicit NopayYoursPage(NopayYoursArgs a)
      : engine(a.engine ? a.engine : &Nopay::engine()),
        plan(std::move(a.plan)),
        switched(a.switched),
        direct(a.direct) {}
  NopayEngine* engine;
  NopayOrderPlan plan;
  bool switched;
  bool direct;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "NopayYoursPage"; }
};
Widget MakeNopayYoursPage(NopayYoursArgs args);
void installNopayYoursPages(PageRegistry& pages);

// The page's sentence: connected or ready, and the direct sentence after one blank when on.
std::string nopayYoursText(bool switched, bool direct);

}  // namespace quelvo
