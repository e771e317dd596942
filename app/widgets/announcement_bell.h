#pragma once
// Home's inbox button: a bell with the unread total ("9+" from 10) that opens the inbox; nothing
// while signed out.
#include <cstdint>
#include <memory>
#include <string>

#include "widgets/element.h"

namespace quelvo {

Widget MakeAnnouncementBell();

// "" for 0, the count for 1 to 9, "9+" above.
std::string announcementBellBadge(int64_t count);

}  // namespace quelvo
