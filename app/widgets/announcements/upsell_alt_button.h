#pragma once
// The popup's second button when an announcement's link names an alternative: the personal plan,
// labelled with its trial or price once the free tariff's upsell is read.
#include <memory>
#include <string>

#include "models/announcement.h"
#include "models/free_vpn_capabilities.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kUpsellAltPersonalKey = "announcement-alt-personal";

Widget MakeUpsellAltButton(Announcement announcement, std::shared_ptr<bool> open);

}  // namespace quelvo
