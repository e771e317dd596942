#pragma once
// The language page: one button per interface language in the picker's order; the current one
// carries the chosen mark. A tap switches the interface at once and the page stays open.
#include "widgets/element.h"

namespace quelvo {

class ChangeLanguagePage : public StatelessWidget {
 public:
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "ChangeLanguagePage"; }
};

Widget MakeChangeLanguagePage();

}  // namespace quelvo
