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

Widget MakeNopayYoursPage(NopayYoursArgs args);
void installNopayYoursPages(PageRegistry& pages);

// The page's sentence: connected or ready, and the direct sentence after one blank when on.
std::string nopayYoursText(bool switched, bool direct);

}  // namespace quelvo
