#pragma once
// The kill switch page: reads the stored choice once, saves each toggle on its own (a failed save
// turns the switch back), reports a saved change, and after turning it on asks the engine to bring
// the tunnel up at once. The daemon gets the choice with every start, so turning it off changes
// nothing until the next connect.
#include <memory>

#include "widgets/element.h"

namespace quelvo {

class KillSwitchPage : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "KillSwitchPage"; }
};

Widget MakeKillSwitchPage();

}  // namespace quelvo
