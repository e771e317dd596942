#pragma once
// Text, rich text, icons from the icon font, and images from assets.
#include <memory>
#include <optional>

#include "widgets/element.h"
#include "widgets/image_data.h"
#include "widgets/paragraph.h"
#include "widgets/text_selection.h"

namespace quelvo {

struct TextOptions {
  Key key;
  TextStyle style;
  int maxLines = 0;
  TextOverflow overflow = TextOverflow::clip;
  TextAlign align = TextAlign::start;
  bool upperCase = false;  // by the current locale's rules
  bool scaleDown = false;  // shrink to fit the width instead of wrapping
  std::optional<TextDirection> direction;
  // The user may select the text (mouse, Shift with arrows, Ctrl+A) and copy it (Ctrl+C, the menu).
  bool selectable = false;
};

// Reads theme, locale and media, then builds the paragraph render.
class TextWidget : public StatelessWidget {
 public:
  std::vector<TextSpan> spans;
  TextOptions o;
  Widget build(BuildContext& context) const override;
  std::string plainText() const;
};

Widget Text(std::string text, TextOptions options = {});
Widget RichText(std::vector<TextSpan> spans, TextOptions options = {});

struct IconData {
  uint32_t codepoint = 0;
  std::string family = "Material Icons";
  bool operator==(const IconData&) const = default;
};

namespace Icons {
inline const IconData add{0xe145}, arrowBack{0xe5c4}, arrowForward{0xe5c8}, check{0xe5ca},
    checkCircle{0xe86c}, chevronLeft{0xe5cb}, chevronRight{0xe5cc}, close{0xe5cd},
    contentCopy{0xe14d}, delete_{0xe872}, email{0xe0be}, error{0xe000}, expandLess{0xe5ce},
    expandMore{0xe5cf}, home{0xe88a}, info{0xe88e}, language{0xe894}, lock{0xe897},
    locationOn{0xe0c8}, menu{0xe5d2}, moreVert{0xe5d4}, person{0xe7fd}, powerSettings{0xe8ac},
    public_{0xe80b}, refresh{0xe5d5}, search{0xe8b6}, settings{0xe8b8}, share{0xe80d}, star{0xe838},
    starBorder{0xe83a}, visibility{0xe8f4}, visibilityOff{0xe8f5}, warning{0xe002}, wifi{0xe63e},
    vpnKey{0xe0da}, help{0xe887}, exitToApp{0xe879}, qrCode{0xe00a};
}  // namespace Icons

struct IconOptions {
  Key key;
  double size = 24;
  std::optional<Color> color;
  std::string semanticLabel;
};
class IconWidget : public StatelessWidget {
 public:
  IconData icon;
  IconOptions o;
  Widget build(BuildContext& context) const override;
};
Widget Icon(IconData icon, IconOptions options = {});

enum class BoxFit { contain, cover, fill, none, scaleDown };

struct ImageOptions {
  Key key;
  std::string asset;  // relative to the asset root, or absolute
  std::optional<double> width, height;
  BoxFit fit = BoxFit::contain;
  std::optional<Color> tint;
  std::string semanticLabel;
};
class ImageWidget : public RenderWidget {
 public:
  ImageOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
};
Widget Image(ImageOptions options);

// Where an image of size src lands inside dst for fit.
Rect fitRect(BoxFit fit, Size src, Rect dst);

// What a selectable paragraph tells the state that keeps its selection (byte offsets).
class SelectionClient {
 public:
  virtual ~SelectionClient() = default;
  virtual void selectionPointerDown(size_t index, Offset global) = 0;
  virtual void selectionDragTo(size_t index) = 0;
  virtual void selectionDragEnd() = 0;
  virtual void selectionContextMenu(size_t index, Offset global) = 0;
};

// The render of a paragraph; exposed for inspection.
class ParagraphWidget : public RenderWidget {
 public:
  std::vector<TextSpan> spans;
  TextStyle base;
  ParagraphOptions po;
  bool scaleDown = false;
  std::string label;
  // Set for selectable text by the state that owns the selection.
  SelectionClient* client = nullptr;
  Alive clientAlive;
  TextSelection selection;
  Color selectionColor;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
};

}  // namespace quelvo
