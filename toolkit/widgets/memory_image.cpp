/*
 * Shows PNG bytes as an image box that remembers which buffer it decoded, so rebuilding the widget
 * with the same buffer does not decode it again.
 */
#include "widgets/memory_image.h"

#include "widgets/render_image.h"

namespace quelvo {
namespace {

class RenderBytesImage : public RenderImageBox {
 public:
  std::shared_ptr<const std::string> shownBytes;  // what `image` was decoded from
};

}  // namespace

std::unique_ptr<RenderBox> ImageBytesWidget::createRender() const {
  return std::make_unique<RenderBytesImage>();
}

void ImageBytesWidget::updateRender(RenderBox& r) const {
  auto& img = static_cast<RenderBytesImage&>(r);
  if (o.bytes) {
    // Compares pointers, not contents: a new buffer with equal bytes is decoded again. The buffer
    // is remembered even when decoding gives null, so broken bytes are tried once.
    if (o.bytes != img.shownBytes) {
      img.image = decodePngBytes(*o.bytes);
      img.shownBytes = o.bytes;
    }
  } else if (!o.keepPrevious) {
    img.image = nullptr;
    img.shownBytes = nullptr;
  }
  img.look = {o.width, o.height, o.fit, std::nullopt, o.semanticLabel};
}

Widget Image(ImageBytesOptions options) {
  return withOptions<ImageBytesWidget>(std::move(options));
}

}  // namespace quelvo
