/*
 * Decides from measured widths whether a title and a sale badge share one line.
 */
#include "widgets/buttons/sale_badge.h"

#include "widgets/paragraph.h"

namespace quelvo {

SaleBadgeLayout saleBadgeLayout(double maxWidth, const std::optional<std::string>& saleLabel,
                                const std::function<double(const std::string&)>& measure) {
  if (!saleLabel) return {false, maxWidth};
  double badgeWidth = measure(*saleLabel) + 14;
  // The badge may shrink to 70%. With a width of 200 and a label of 46, the badge is 60 and the
  // title keeps 200 - 8 - 42 = 150, above the required 80.
  double room = maxWidth - 8 - 0.7 * badgeWidth;
  if (room >= 0.4 * maxWidth && room > 0) return {true, room};
  return {false, maxWidth};
}

double measureSaleLabel(const std::string& label) {
  return measureTextWidth(
      label, {.family = std::string("Raleway"), .size = 11.0, .weight = FontWeight::bold});
}

}  // namespace quelvo
