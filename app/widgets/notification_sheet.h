#pragma once
// The sheet a tapped notice opens: a drag handle over content that scrolls, at most 90 % of the
// window high, clear of the bottom inset.
#include "widgets/basic.h"

namespace quelvo {

inline constexpr double kNotificationSheetHeightShare = 0.9;

struct NotificationSheetOptions {
  Key key;
  Widget child;
};

class NotificationSheetWidget : public StatelessWidget {
 public:
  NotificationSheetOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "NotificationSheet"; }
};
Widget NotificationSheet(NotificationSheetOptions options);

}  // namespace quelvo
