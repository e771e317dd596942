/*
 * Draws a translated hint beside an icon; the text sits in an Expanded, so it wraps within the
 * remaining width and does not run past the row's edge.
 */
#include "widgets/checkout/crypto_how_to.h"

#include "localization/translations.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/text.h"

namespace quelvo {

Widget CryptoHowTo::build(BuildContext&) const {
  return Row({Icon(Icons::info, {.size = 18, .color = checkout_colors::muted}), SizedBox(8, 0),
              Expanded(Text(tr("crypto_only_howto"),
                            {.style = {.size = 12.5, .color = checkout_colors::muted}}))},
             {.key = Key("crypto-how-to")});
}

Widget MakeCryptoHowTo() { return std::make_shared<CryptoHowTo>(); }

}  // namespace quelvo
