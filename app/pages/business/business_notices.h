#pragma once
// Company state where the user looks every day: a strip announcing a pending invitation (a tap
// opens the accounts page) and the short list of company administrator replies.
#include "foundation/notifier.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr double kBusinessRepliesMaxHeight = 160;

class BusinessInvitationStrip {
 public:
  // The server's "business_banner_enabled", true at start; set for the current account only.
  static ValueNotifier<bool>& serverEnabled();
  // Whether the strip shows: the server allows it and an invitation is pending.
  static bool isShown();
  // Makes the account information switch drive serverEnabled.
  static void install();
};
Widget MakeBusinessInvitationStrip(bool compact);

Widget MakeBusinessReplyNotices();

}  // namespace quelvo
