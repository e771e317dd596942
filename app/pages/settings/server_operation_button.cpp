/*
 * Shows either the operation's button or, while busy, only its centred spinner under a separate
 * key.
 */
#include "pages/settings/server_operation_button.h"

#include <limits>

#include "widgets/basic.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/primary_loading.h"

namespace quelvo {

Widget ServerOperationButton(ServerOperationButtonArgs args) {
  // Returning here drops onPressed for as long as the operation runs, so it cannot be started
  // twice from this button.
  if (args.busy) return Center(PrimaryLoading(28, Key(args.loadingKey)));
  return TextByIconButton({.key = Key(args.key),
                           .text = std::move(args.text),
                           .onPressed = std::move(args.onPressed),
                           .backgroundColor = args.background,
                           .borderColor = args.border,
                           .width = std::numeric_limits<double>::infinity(),
                           .iconAsset = std::string(args.icon)});
}

}  // namespace quelvo
