#include "services/assistant_draft.h"

#include <memory>

#include "foundation/log.h"

namespace quelvo {
namespace {

std::unique_ptr<AssistantDraftSeams>& slot() {
  static std::unique_ptr<AssistantDraftSeams> s;
  return s;
}

}  // namespace

AssistantDraftSeams::AssistantDraftSeams()
    : openWithDraft("OskelController::openWithDraft", [](std::string) {
        Logger("Assistant").info("assistant not available: the draft was not opened");
      }) {}

void AssistantDraftSeams::resetForTest() { slot() = std::make_unique<AssistantDraftSeams>(); }

AssistantDraftSeams& assistantDraftSeams() {
  auto& s = slot();
  if (!s) s = std::make_unique<AssistantDraftSeams>();
  return *s;
}

}  // namespace quelvo
