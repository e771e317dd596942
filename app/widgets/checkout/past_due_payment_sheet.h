#pragma once
// The past-due sheet: which VPN's automatic charge failed, until when it keeps working, and the
// ways on: re-bind the payment, pay this term once, or later.
#include <functional>
#include <optional>
#include <string>

#include "services/past_due/past_due_sheet_options.h"
#include "widgets/element.h"

namespace quelvo {

class PastDuePaymentSheet : public StatelessWidget {
 public:
  PastDuePaymentSheetOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "PastDuePaymentSheet"; }
};
Widget MakePastDuePaymentSheet(PastDuePaymentSheetOptions options);

}  // namespace quelvo
