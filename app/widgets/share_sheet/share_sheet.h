#pragma once
// This desktop's stand-in for a system share sheet (neither Linux nor its desktop portal has
// one): a bottom sheet that shows the text and offers to copy it or to put it in an e-mail.
#include <string>

#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/geometry.h"

namespace quelvo {

enum class ShareSheetResult { shared, dismissed };

// "mailto:?subject=<subject>&body=<text>", both encoded.
std::string shareSheetMailto(const std::string& text, const std::string& subject);

// Answers shared once the text was copied or handed to the mail program, dismissed when the
// sheet closed without that. The anchor (the area it was opened from) is for platforms whose
// sheet points at it; this one rises from the bottom edge.
Task<ShareSheetResult> showShareSheet(BuildContext& context, std::string text, std::string subject,
                                      Rect anchor = {});

}  // namespace quelvo
