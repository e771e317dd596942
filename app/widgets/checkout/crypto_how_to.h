#pragma once
// One line of help for paying by crypto, with an information icon.
#include <string>

#include "widgets/basic.h"

namespace quelvo {

class CryptoHowTo : public StatelessWidget {
 public:
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "CryptoHowTo"; }
};
Widget MakeCryptoHowTo();

}  // namespace quelvo
