#include "widgets/memory_image.h"

#include "widgets/canvas.h"
#include "widgets/render.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

class RenderBytesImage : public RenderBox {
 public:
  ImageBytesOptions o;
  std::shared_ptr<const std::string> shownBytes;  // what `image` was decoded from
  std::shared_ptr<const ImageData> image;
  std::string debugLabel() const override { return o.semanticLabel; }
  std::string debugText() const override { return {}; }
  void paint(Canvas& canvas) override {
    if (canvas.wantsSemantics() && !o.semanticLabel.empty()) {
      SemanticsData d{.id = semanticsId_, .role = SemanticsRole::image, .label = o.semanticLabel};
      d.alive = alive();
      canvas.beginSemantics(d, size);
      canvas.endSemantics();
    }
    if (!image) return;
    canvas.drawImage(image, fitRect(o.fit, image->size, Rect::fromOffsetSize({}, size)),
                     std::nullopt);
  }
  uint64_t semanticsId_ = nextSemanticsId();

 protected:
  Size performLayout(const Constraints& c) override {
    Size natural = image ? image->size : Size{};
    double w = o.width.value_or(-1), h = o.height.value_or(-1);
    if (w < 0 && h < 0) return c.constrain(natural);
    if (w < 0) w = natural.height > 0 ? natural.width * h / natural.height : h;
    if (h < 0) h = natural.width > 0 ? natural.height * w / natural.width : w;
    return c.constrain({w, h});
  }
};

}  // namespace

std::unique_ptr<RenderBox> ImageBytesWidget::createRender() const {
  return std::make_unique<RenderBytesImage>();
}

void ImageBytesWidget::updateRender(RenderBox& r) const {
  auto& img = static_cast<RenderBytesImage&>(r);
  if (o.bytes) {
    if (o.bytes != img.shownBytes) {
      img.image = decodePngBytes(*o.bytes);
      img.shownBytes = o.bytes;
    }
  } else if (!o.keepPrevious) {
    img.image = nullptr;
    img.shownBytes = nullptr;
  }
  img.o = o;
}

Widget Image(ImageBytesOptions options) {
  auto w = std::make_shared<ImageBytesWidget>();
  w->key = options.key;
  w->o = std::move(options);
  return w;
}

}  // namespace quelvo
