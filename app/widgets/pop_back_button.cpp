/*
 * Builds the back arrow as an icon button whose press pops through the context it was built with.
 * The handler keeps only the context's address, so that element must still exist when the button
 * is pressed.
 */
#include "widgets/pop_back_button.h"

#include <utility>

#include "localization/translations.h"
#include "utils/my_navigator.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"

namespace quelvo {

Widget PopBackButton(BuildContext& context, Key key) {
  BuildContext* at = &context;
  return PrimaryIconButton({.key = std::move(key),
                            .icon = Icons::arrowBack,
                            .onPressed = [at] { MyNavigator::pop(*at); },
                            .tooltip = tr("back")});
}

}  // namespace quelvo
