#pragma once
// Reports "ui_notice_shown" once per notice, at the first check after a frame in which the notice
// is really on screen: mounted, laid out with a size, on the current route, not under an off-stage
// or fully transparent ancestor, not clipped away, and inside the window. A change of reason,
// identity, severity, service, attempt or fix makes it a new notice.
#include <functional>
#include <optional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

struct NoticeImpressionOptions {
  Key key;
  std::string reason;
  std::string severity = "error";  // "error", "warning" or "info"
  std::string presentation = "inline";
  std::optional<std::string> screen;
  std::optional<std::string> serviceId, attemptId, fixId;
  std::optional<std::string> identity;
  // false: the notice no longer belongs to the present state; nothing counts as true.
  std::function<std::optional<bool>()> stillCurrent;
  std::function<void()> onShown;
  Widget child;
};

class NoticeImpressionWidget : public StatefulWidget {
 public:
  NoticeImpressionOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "NoticeImpression"; }
  // The fields that tell one notice from another.
  bool sameNotice(const NoticeImpressionWidget& other) const;
};
Widget NoticeImpression(NoticeImpressionOptions options);

// While a notice waits to become visible, it is checked again this often (no frame is forced).
inline constexpr int kNoticeRecheckMs = 100;

}  // namespace quelvo
