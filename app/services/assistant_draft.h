#pragma once
// The assistant's workspace opened with a draft message (OskelController::openWithDraft), as the
// support paths hand it over. The assistant is not on this desktop yet: the default only logs
// that the draft was not opened.
#include <string>

#include "utils/seam.h"

namespace quelvo {

struct AssistantDraftSeams {
  Seam<void(std::string)> openWithDraft;

  AssistantDraftSeams();
  static void resetForTest();
};

AssistantDraftSeams& assistantDraftSeams();

}  // namespace quelvo
