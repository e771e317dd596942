/*
 * Holds one process-wide seam whose default drops the draft text and only logs a line, so callers
 * can invoke it before another handler is installed.
 */
#include "services/assistant_draft.h"

#include <memory>

#include "foundation/log.h"
#include "utils/process_instance.h"

namespace quelvo {
AssistantDraftSeams::AssistantDraftSeams()
    : openWithDraft("OskelController::openWithDraft", [](std::string) {
        Logger("Assistant").info("assistant not available: the draft was not opened");
      }) {}

void AssistantDraftSeams::resetForTest() { renewProcessInstance<AssistantDraftSeams>(); }

AssistantDraftSeams& assistantDraftSeams() { return processInstance<AssistantDraftSeams>(); }

}  // namespace quelvo
