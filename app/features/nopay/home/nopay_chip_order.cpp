/*
 * Builds the list of check categories in a fixed order, with localDirect added at the end only
 * when ruDirect is set.
 */
#include "features/nopay/home/nopay_chip_order.h"

namespace quelvo {

std::vector<NopayCheckCategory> nopayChipOrder(bool ruDirect) {
  std::vector<NopayCheckCategory> order{NopayCheckCategory::foreign, NopayCheckCategory::video,
                                        NopayCheckCategory::social, NopayCheckCategory::messenger};
  if (ruDirect) order.push_back(NopayCheckCategory::localDirect);
  return order;
}

}  // namespace quelvo
