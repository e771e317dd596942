#pragma once
// The page a company invitation link opens: the invitation's preview with join and decline, the
// sign-in prompt while nobody is signed in, and "Later", which forgets the link on this device.
#include <string>

#include "widgets/element.h"

namespace quelvo {

class BusinessAcceptPage : public StatefulWidget {
 public:
  std::string token;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "BusinessAcceptPage"; }
};
Widget MakeBusinessAcceptPage(std::string token);

}  // namespace quelvo
