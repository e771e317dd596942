#pragma once
// The note of a checkout where only crypto payment is possible, with an optional pay-once action.
#include <functional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

struct CryptoOnlyNoteOptions {
  Key key;
  std::function<void()> onPayOnce;
};

class CryptoOnlyNote : public StatelessWidget {
 public:
  CryptoOnlyNoteOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "CryptoOnlyNote"; }
};
Widget MakeCryptoOnlyNote(CryptoOnlyNoteOptions options = {});

}  // namespace quelvo
