#pragma once
// Whether a plan row's title line has room for its sale badge, and how wide the title may be.
#include <functional>
#include <optional>
#include <string>

namespace quelvo {

struct SaleBadgeLayout {
  bool showBadge = false;
  double titleWidth = 0;  // the title's limit (the whole width without the badge)
};

// measure lays a text out in the badge's style on one line and answers its width.
SaleBadgeLayout saleBadgeLayout(double maxWidth, const std::optional<std::string>& saleLabel,
                                const std::function<double(const std::string&)>& measure);
// The measurer of the real badge style ("Raleway" 11, weight 700).
double measureSaleLabel(const std::string& label);

}  // namespace quelvo
