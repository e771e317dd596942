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

class UpsellAltButton : public StatefulWidget {
 public:
  Announcement announcement;
  // Cleared when the dialog closes, so a tap never pops what lies beneath it.
  std::shared_ptr<bool> open;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "UpsellAltButton"; }
};
Widget MakeUpsellAltButton(Announcement announcement, std::shared_ptr<bool> open);

}  // namespace quelvo
