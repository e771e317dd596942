#pragma once
// What a company screen's error notice belongs to: the account of the action that failed, the
// route it started on and the owner's serial of that action. The notice is current only while
// its owner is mounted, the serial is the owner's latest and the route is on top.
#include <cstdint>
#include <memory>

#include "widgets/element.h"
#include "widgets/notice_origin.h"
#include "widgets/route.h"

namespace quelvo {

struct NoticeStamp {
  NoticeOrigin origin;
  std::weak_ptr<Route> route;
  int64_t serial = 0;
  bool onRoute = false;

  // `serial` is the owner's counter after it was raised for this action.
  static NoticeStamp take(BuildContext& context, int64_t serial) {
    return take(context, NoticeOrigin::capture(), serial);
  }
  static NoticeStamp take(BuildContext& context, NoticeOrigin origin, int64_t serial) {
    Route* at = routeOf(context);
    return NoticeStamp{std::move(origin), at ? at->weak_from_this() : std::weak_ptr<Route>(),
                       serial, at != nullptr};
  }
  bool isCurrent(bool mounted, int64_t latestSerial) const {
    if (!mounted || latestSerial != serial) return false;
    if (!onRoute) return true;
    const auto shown = route.lock();
    return shown && shown->isCurrent();
  }
};

}  // namespace quelvo
