#pragma once
// A form's primary button that gives way to the spinner while its request runs.
#include "widgets/buttons/primary_buttons.h"

namespace quelvo {

// The spinner keyed loadingKey while busy, else the button.
Widget BusyPrimaryButton(bool busy, Key loadingKey, PrimaryTextButtonOptions button);

}  // namespace quelvo
