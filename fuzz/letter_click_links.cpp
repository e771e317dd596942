// Outside texts that notices and links carry: the click-counter check (a token is 32 hex digits
// and counter-shaped, a label short), the payload readers and the push-target envelope.
#include "services/letter_click_links.h"

#include <string>

#include "fuzz_input.h"
#include "services/notifications/bell_actions.h"
#include "services/notifications/push_target.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  if (auto token = LetterClickLinks::tokenOf(text)) {
    FUZZ_CHECK(token->size() == 32);
    FUZZ_CHECK(LetterClickLinks::_isCounterShaped(text));
  }
  const std::string label = LetterClickLinks::_label(text);
  FUZZ_CHECK(!label.empty() && label.size() <= 32);
  if (auto token = bellAgentConfirmToken(text))
    FUZZ_CHECK(token->size() >= 32 && token->size() <= 64);
  if (auto id = bellAgentConfirmProposalId(text)) FUZZ_CHECK(*id > 0);
  if (auto id = vpnOpenServiceId(text)) FUZZ_CHECK(!id->empty() && id->size() <= 19);
  (void)PushOpen::openedKind({{"payload", text}});
  if (auto target = parsePushTarget(text)) {
    FUZZ_CHECK(text.size() <= kPushTargetMaxLength);
    const std::string again = pushTargetPayload(target->data, target->title, target->body);
    FUZZ_CHECK(again.rfind(kPushTargetPrefix, 0) == 0);
  }
  return 0;
}
