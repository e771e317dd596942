/*
 * Builds the shared texts from their option structs. Body text goes through ErrorNoticeText in
 * both cases and passes an origin only when it counts as an error, so one path serves plain and
 * reporting text. The IPv6 line reuses body text without an origin and therefore stays plain.
 */
#include "widgets/texts/texts.h"

#include <utility>

#include "localization/ascii_trim.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/text.h"
#include "widgets/texts/error_notice_text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {

// An origin alone is not enough: white text with an origin and no reason stays plain, while a
// reason or either brand red makes it report.
bool BodySimpleTextWidget::reportsNotice() const {
  return o.origin && (o.reason || o.color == brand::red || o.color == brand::redAccent);
}

Widget BodySimpleTextWidget::build(BuildContext&) const {
  ErrorNoticeTextOptions text{
      .text = o.text,
      .textOptions = {.style = {.size = o.fontSize, .color = o.color}, .align = o.textAlign}};
  if (reportsNotice()) {
    text.origin = o.origin;
    text.isCurrent = o.stillShown;
    // The assignment replaces the struct's own default, so the fallback is repeated here.
    text.reason = o.reason.value_or("visible_error_text");
  }
  return ErrorNoticeText(std::move(text));
}

Widget BodySimpleText(BodySimpleTextOptions options) {
  return widgetWithOptions<BodySimpleTextWidget>(std::move(options));
}

Widget BodyTitleText(BodyTitleTextOptions options) {
  return Text(options.text, {.key = options.key,
                             .style = {.size = options.fontSize, .color = Colors::white},
                             .align = options.textAlign});
}

Widget AppBarTitleText(std::string text, Key key) {
  return Center(Text(std::move(text),
                     {.style = {.size = 14.0, .color = Colors::white}, .align = TextAlign::center}),
                key);
}

// An absent address and one that trims to nothing both give a zero-size box that still carries the
// key. A missing or empty label adds no leading space.
Widget ServiceIpv6Text(ServiceIpv6TextOptions options) {
  std::string address = trimAscii(options.address.value_or(""));
  if (address.empty()) return SizedBox({.key = options.key, .width = 0.0, .height = 0.0});
  std::string line =
      options.label && !options.label->empty() ? *options.label + " " + address : address;
  return Padding(EdgeInsets::only(options.horizontalPadding, 2, options.horizontalPadding, 0),
                 BodySimpleText({.text = line, .color = brand::muted, .fontSize = 14}),
                 options.key);
}

}  // namespace quelvo
