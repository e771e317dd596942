#pragma once
// Pictures held in memory rather than in asset files: PNG bytes decoded with cairo's stream
// reader, SVG bytes rasterised into PNG bytes with librsvg, and the image widget that shows PNG
// bytes (keeping the previous picture while a new one is not there yet).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "widgets/image_data.h"
#include "widgets/text.h"

namespace quelvo {

// Decodes PNG bytes (not cached); null when they are not a PNG.
std::shared_ptr<const ImageData> decodePngBytes(std::string_view bytes);
// Rasterises SVG bytes into a width x height PNG, scaled to fit; nothing when librsvg is missing
// or the bytes do not parse.
std::optional<std::string> svgToPng(std::string_view svg, int width, int height);

struct ImageBytesOptions {
  Key key;
  std::shared_ptr<const std::string> bytes;  // PNG
  // While no bytes are given, the previous picture stays.
  bool keepPrevious = false;
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  std::string semanticLabel;
};
class ImageBytesWidget : public RenderWidget {
 public:
  ImageBytesOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
};
Widget Image(ImageBytesOptions options);

}  // namespace quelvo
