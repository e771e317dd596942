#pragma once
// The sheet that moves one slot of one protocol: the typed port is checked live against the plan,
// a refusal is explained, a port taken by another protocol offers its fixes, and Done answers the
// new plan. The review sheet lists the pending changes and applies them in one update.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/protocol_ports/port_plan.h"
#include "foundation/task.h"
#include "services/my_api/data_or_failure.h"
#include "widgets/element.h"

namespace quelvo {

struct BottomSheetOptions;

inline constexpr double kPortSheetMaxHeightShare = 0.94;

// Shows the sheet over the page; none when it was closed without saving.
Task<std::optional<PortPlan>> showPortEditSheet(BuildContext& context, PortPlan plan,
                                                ProtocolKind kind, std::size_t index);

// The update the review sheet runs. It must not be a capturing coroutine lambda: the sheet may go
// while the update runs (wrap a named coroutine with its arguments instead).
using PortsApply = std::function<Task<DataOrFailure<ProtocolPortsState>>()>;

// The backend's new state after a successful apply; none when cancelled or dismissed.
Task<std::optional<ProtocolPortsState>> showReviewSheet(BuildContext& context,
                                                        std::vector<PortChange> changes,
                                                        PortsApply onApply);

// How both sheets are shown: scroll-controlled, transparent, at most 94 % high, no drag handle of
// the route's own.
BottomSheetOptions portSheetOptions(Widget sheet, std::string name);

// The frame both sheets draw themselves in: bottom-aligned, rounded, at most 94 % high.
Widget PortSheetFrame(BuildContext& context, Key key, Widget child);

// A sheet in that frame: the drag handle over `content` in a scroll keyed `scrollKey`, kept
// `bottomGap` above the screen's bottom inset.
Widget PortScrollSheet(BuildContext& context, Key key, Key scrollKey, Widgets content,
                       double bottomGap);

}  // namespace quelvo
