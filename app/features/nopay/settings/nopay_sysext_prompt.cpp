#include "features/nopay/settings/nopay_sysext_prompt.h"

#include "features/nopay/home/nopay_dialogs.h"
#include "features/nopay/home/nopay_engine.h"

namespace quelvo {

NopaySysextPrompt& nopaySysextPrompt() {
  static NopaySysextPrompt prompt = [](BuildContext& context, NopaySysextIssue issue) {
    // The location source has no flow of its own: it logs with the current engine.
    return NopayDialogs::sysext(context, Nopay::engine().ui(), issue);
  };
  return prompt;
}

}  // namespace quelvo
