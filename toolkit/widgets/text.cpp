#include "widgets/text.h"

#include <cmath>

#include "widgets/canvas.h"
#include "widgets/inherited.h"
#include "widgets/basic.h"
#include "widgets/render.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

class RenderParagraph : public RenderBox {
 public:
  std::vector<TextSpan> spans;
  TextStyle base;
  ParagraphOptions po;
  bool scaleDown = false;
  std::string label;
  std::optional<Paragraph> paragraph;
  double scale = 1;
  bool stale = true;     // inputs changed since the paragraph was shaped
  double shapedFor = -1;  // the width it was shaped for

  std::string debugText() const override {
    std::string t;
    for (auto& s : spans) t += s.text;
    return t;
  }
  std::optional<Color> debugColor() const override { return base.color; }
  std::string debugLabel() const override { return label; }

  void paint(Canvas& canvas) override {
    if (!paragraph) return;
    if (scale != 1) {
      canvas.save();
      canvas.scale(scale, scale);
      canvas.drawParagraph(*paragraph, {});
      canvas.restore();
    } else {
      canvas.drawParagraph(*paragraph, {});
    }
  }

 protected:
  Size performLayout(const Constraints& c) override {
    ParagraphOptions o = po;
    o.maxWidth = scaleDown ? kInfinity : c.maxWidth;
    // Shaping is the costly part of a frame: reuse it while nothing it depends on changed.
    if (stale || !paragraph || shapedFor != o.maxWidth) {
      paragraph.emplace(spans, base, o);
      shapedFor = o.maxWidth;
      stale = false;
    }
    Size s = paragraph->size();
    scale = 1;
    if (scaleDown && s.width > c.maxWidth && s.width > 0) {
      scale = c.maxWidth / s.width;
      s = {c.maxWidth, s.height * scale};
    }
    return s;
  }
};

class RenderImage : public RenderBox {
 public:
  ImageOptions o;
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
    Rect r = fitRect(o.fit, image->size, Rect::fromOffsetSize({}, size));
    canvas.drawImage(image, r, o.tint);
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

Rect fitRect(BoxFit fit, Size src, Rect dst) {
  if (src.isEmpty()) return dst;
  double sx = dst.width / src.width, sy = dst.height / src.height, k = 1;
  switch (fit) {
    case BoxFit::fill: return dst;
    case BoxFit::contain: k = std::min(sx, sy); break;
    case BoxFit::cover: k = std::max(sx, sy); break;
    case BoxFit::none: k = 1; break;
    case BoxFit::scaleDown: k = std::min(1.0, std::min(sx, sy)); break;
  }
  Size s{src.width * k, src.height * k};
  Offset at = Alignment::center().along(dst.size(), s);
  return {dst.x + at.x, dst.y + at.y, s.width, s.height};
}

std::string TextWidget::plainText() const {
  std::string t;
  for (auto& s : spans) t += s.text;
  return t;
}

Widget TextWidget::build(BuildContext& context) const {
  const auto& theme = themeOf(context);
  const auto& locale = localeOf(context);
  const auto& media = mediaOf(context);
  auto w = std::make_shared<ParagraphWidget>();
  w->spans = spans;
  if (o.upperCase)
    for (auto& s : w->spans) s.text = upperCase(s.text, locale.locale);
  w->base = theme.text.merge(o.style);
  w->po.maxLines = o.maxLines;
  w->po.overflow = o.overflow;
  w->po.align = o.align;
  w->po.direction = o.direction.value_or(locale.direction);
  w->po.textScale = media.textScale;
  w->scaleDown = o.scaleDown;
  return w;
}

Widget Text(std::string text, TextOptions options) {
  auto w = std::make_shared<TextWidget>();
  w->key = options.key;
  w->spans = {{std::move(text), {}}};
  w->o = std::move(options);
  return w;
}

Widget RichText(std::vector<TextSpan> spans, TextOptions options) {
  auto w = std::make_shared<TextWidget>();
  w->key = options.key;
  w->spans = std::move(spans);
  w->o = std::move(options);
  return w;
}

std::unique_ptr<RenderBox> ParagraphWidget::createRender() const { return std::make_unique<RenderParagraph>(); }
void ParagraphWidget::updateRender(RenderBox& r) const {
  auto& p = static_cast<RenderParagraph&>(r);
  bool same = p.spans == spans && p.base == base && p.po.maxLines == po.maxLines && p.po.overflow == po.overflow &&
              p.po.align == po.align && p.po.direction == po.direction && p.po.textScale == po.textScale &&
              p.scaleDown == scaleDown;
  if (!same) p.stale = true;
  p.spans = spans, p.base = base, p.po = po, p.scaleDown = scaleDown, p.label = label;
}

Widget IconWidget::build(BuildContext& context) const {
  // One glyph of the icon font, sized as a square box.
  const auto& theme = themeOf(context);
  std::string glyph;
  uint32_t cp = icon.codepoint;
  if (cp < 0x80) glyph += static_cast<char>(cp);
  else if (cp < 0x800) glyph += static_cast<char>(0xc0 | (cp >> 6)), glyph += static_cast<char>(0x80 | (cp & 0x3f));
  else if (cp < 0x10000)
    glyph += static_cast<char>(0xe0 | (cp >> 12)), glyph += static_cast<char>(0x80 | ((cp >> 6) & 0x3f)),
        glyph += static_cast<char>(0x80 | (cp & 0x3f));
  else
    glyph += static_cast<char>(0xf0 | (cp >> 18)), glyph += static_cast<char>(0x80 | ((cp >> 12) & 0x3f)),
        glyph += static_cast<char>(0x80 | ((cp >> 6) & 0x3f)), glyph += static_cast<char>(0x80 | (cp & 0x3f));
  auto p = std::make_shared<ParagraphWidget>();
  p->spans = {{glyph, {}}};
  p->base = TextStyle{.family = icon.family, .size = o.size, .weight = FontWeight::regular,
                      .color = o.color.value_or(*theme.text.color), .height = 1.0};
  p->label = o.semanticLabel;
  auto box = std::make_shared<AlignWidget>();
  box->o.child = p;
  auto sized = std::make_shared<ConstrainedBoxWidget>();
  sized->o.width = o.size, sized->o.height = o.size, sized->o.child = box;
  return sized;
}

Widget Icon(IconData icon, IconOptions options) {
  auto w = std::make_shared<IconWidget>();
  w->key = options.key;
  w->icon = std::move(icon);
  w->o = std::move(options);
  return w;
}

std::unique_ptr<RenderBox> ImageWidget::createRender() const { return std::make_unique<RenderImage>(); }
void ImageWidget::updateRender(RenderBox& r) const {
  auto& img = static_cast<RenderImage&>(r);
  if (img.o.asset != o.asset || !img.image) img.image = loadImage(o.asset);
  img.o = o;
}

Widget Image(ImageOptions options) {
  auto w = std::make_shared<ImageWidget>();
  w->key = options.key;
  w->o = std::move(options);
  return w;
}

}  // namespace quelvo
