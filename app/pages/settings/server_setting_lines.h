#pragma once
// The status lines of a section that applies a setting to the server (the AWG parameters, the IP
// family): the mark and text while it applies and once it applied, and an error under the form.
#include <string>

#include "widgets/element.h"

namespace quelvo {

// A spinner while applying, else a green check, beside the text keyed by the phase.
Widget serverSettingApplyStatus(bool applying, std::string text, const char* applyingKey,
                                const char* appliedKey, const char* rowKey);
Widget serverSettingErrorText(std::string text, const char* key);

}  // namespace quelvo
