#pragma once
// The render box of a picture, shared by the asset and the in-memory images: its semantics label,
// its fitted painting and its size from the given width and height and the picture's own aspect.
#include <memory>
#include <optional>
#include <string>

#include "widgets/canvas.h"
#include "widgets/image_data.h"
#include "widgets/render.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

struct ImageLook {
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  std::optional<Color> tint;
  std::string semanticLabel;
};

class RenderImageBox : public RenderBox {
 public:
  ImageLook look;
  std::shared_ptr<const ImageData> image;

  std::string debugLabel() const override { return look.semanticLabel; }
  std::string debugText() const override { return {}; }
  void paint(Canvas& canvas) override {
    if (canvas.wantsSemantics() && !look.semanticLabel.empty()) {
      SemanticsData d{
          .id = semanticsId_, .role = SemanticsRole::image, .label = look.semanticLabel};
      d.alive = alive();
      canvas.beginSemantics(d, size);
      canvas.endSemantics();
    }
    if (!image) return;
    canvas.drawImage(image, fitRect(look.fit, image->size, Rect::fromOffsetSize({}, size)),
                     look.tint);
  }

 protected:
  Size performLayout(const Constraints& c) override {
    Size natural = image ? image->size : Size{};
    double w = look.width.value_or(-1), h = look.height.value_or(-1);
    if (w < 0 && h < 0) return c.constrain(natural);
    if (w < 0) w = natural.height > 0 ? natural.width * h / natural.height : h;
    if (h < 0) h = natural.width > 0 ? natural.height * w / natural.width : w;
    return c.constrain({w, h});
  }

 private:
  uint64_t semanticsId_ = nextSemanticsId();
};

}  // namespace quelvo
