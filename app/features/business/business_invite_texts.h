#pragma once
// The fixed texts of the invitation screens, the invitation strip and the administrator replies:
// Russian when the interface language is Russian, English otherwise.
#include <string>

namespace quelvo {

struct BusinessInviteTexts {
  const char* pageTitle;
  const char* signInPrompt;
  const char* signIn;
  const char* later;
  const char* invitationTo;
  const char* personalStays;
  const char* accept;
  const char* decline;
  const char* accountChanged;
  const char* workAccess;
  const char* consent;
  const char* cancel;
  const char* join;
  const char* ok;
  const char* replyTitle;
  const char* replyDialogTitle;
  const char* close;
};

const BusinessInviteTexts& businessInviteTexts();

}  // namespace quelvo
