#pragma once
// The red error line the business pages show for their last failed action.
#include <cstdint>
#include <string>

#include "features/business/notice_stamp.h"
#include "widgets/element.h"
#include "widgets/text.h"

namespace quelvo {

// The line, keyed keyPrefix + the stamp's serial; it reports its impression under `reason`
// while `page` is mounted, the stamp is still the one *latestSerial names and its route shows.
Widget BusinessErrorLine(StateBase& page, const std::string& keyPrefix, const std::string& text,
                         const NoticeStamp& stamp, const int64_t* latestSerial, std::string reason,
                         TextAlign align = TextAlign::center);

}  // namespace quelvo
