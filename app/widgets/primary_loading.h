#pragma once
// The loading indicator (a ring of fading dots, always turning) and the product logo.
#include "widgets/element.h"

namespace quelvo {

class PrimaryLoadingWidget : public StatefulWidget {
 public:
  double size = 28;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "PrimaryLoading"; }
};
Widget PrimaryLoading(double size, Key key = {});

inline constexpr const char* kTarnelLogoAsset = "assets/images/logos/tarnel_logo.png";
inline constexpr double kTarnelLogoAspect = 158.0 / 211.0;
Widget TarnelLogo(double height, Key key = {});

}  // namespace quelvo
