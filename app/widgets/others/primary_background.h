#pragma once
// The page background: a dark colour under the page picture, published to the app bar (which paints
// the slice of it that lies behind the bar) through PrimaryBackgroundScope.
#include <memory>
#include <string>

#include "widgets/buttons/brand_colors.h"
#include "widgets/element.h"

namespace quelvo {

struct ImageData;

enum class BgType { simple, circle };

// The picture asset of a page background.
std::string primaryBackgroundImage(BgType type);

inline constexpr Color kPageBackgroundColor = brand::pageBackground;

// The background decoration: the colour, and over it the picture scaled to the box's width, centred
// (a picture that fails to load leaves the colour).
class BackgroundDecoration {
 public:
  explicit BackgroundDecoration(BgType type);
  void paint(class Canvas& canvas, Size box) const;
  BgType type() const { return type_; }

 private:
  BgType type_;
  std::shared_ptr<const ImageData> image_;
};

class PrimaryBackgroundScope : public InheritedWidget {
 public:
  PrimaryBackgroundScope(BgType t, GlobalKey k, Widget c) : type(t), boxKey(std::move(k)) {
    child = std::move(c);
  }
  BgType type;
  GlobalKey boxKey;
  bool updateShouldNotify(const InheritedWidget& old) const override;
  // The nearest scope above context (the caller depends on it), or null.
  static const PrimaryBackgroundScope* maybeOf(BuildContext& context);
};

Widget PrimaryBackground(Widget child, BgType type = BgType::simple, Key key = {});

}  // namespace quelvo
