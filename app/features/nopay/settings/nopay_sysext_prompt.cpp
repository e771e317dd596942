#include "features/nopay/settings/nopay_sysext_prompt.h"

namespace quelvo {

NopaySysextPrompt& nopaySysextPrompt() {
  static NopaySysextPrompt prompt = [](BuildContext&, NopaySysextIssue) {
    return readyTask(false);
  };
  return prompt;
}

}  // namespace quelvo
