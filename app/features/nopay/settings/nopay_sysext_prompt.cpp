#include "features/nopay/settings/nopay_sysext_prompt.h"

#include "features/nopay/home/nopay_dialogs.h"

namespace quelvo {

NopaySysextPrompt& nopaySysextPrompt() {
  static NopaySysextPrompt prompt = [](BuildContext& context, NopaySysextIssue issue) {
    return NopayDialogs::sysext(context, issue);
  };
  return prompt;
}

}  // namespace quelvo
