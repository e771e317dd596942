#include "widgets/text_fields/primary_text_field.h"

#include "utils/tv_device.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/inherited.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {
// The toolkit field's own horizontal padding inside its box.
constexpr double kFieldInnerPadding = 14;
constexpr double kCenteredFieldWidth = 120;
}  // namespace

Widget PrimaryTextFieldWidget::build(BuildContext& context) const {
  // The field draws on the dark pill; its own text is white at size 12.
  auto field = TextField({.controller = o.controller,
                          .focusNode = o.focusNode,
                          .hint = o.hint,
                          .obscure = o.obscureText,
                          .keyboard = o.keyboardType,
                          .action = o.textInputAction,
                          .maxLength = o.maxLength,
                          .showCounter = false,
                          .digitsOnly = o.digitsOnly,
                          .style = {.size = 12.0, .color = Colors::white},
                          .onSubmitted = o.onSubmitted});
  // The toolkit field draws its own box; on the dark pill it is see-through, its hint in the light
  // hint colour, its cursor (and its focus outline, which the toolkit ties to the cursor) white.
  ThemeData look;
  look.surface = Colors::transparent;
  look.outline = Colors::transparent;
  look.primary = Colors::white.withAlpha(0.6);
  look.muted = Color::argb(0xFFDEE5FF);
  field = Provide(look, field);
  if (o.centered) field = SizedBox({.width = kCenteredFieldWidth, .child = field});
  auto pill = Container(
      {.width = 320.0,
       .height = 55.0,
       .padding = EdgeInsets::only(32 - kFieldInnerPadding, 0, 16 - kFieldInnerPadding, 0),
       .decoration = BoxDecoration{.color = brand::darkField,
                                   .border = {1, o.borderColor.value_or(brand::darkFieldBorder)},
                                   .radius = BorderRadius::circular(30)},
       .alignment = o.centered ? Alignment::center() : Alignment::centerLeft(),
       .child = field});
  auto label = Padding(EdgeInsets::only(16, 0, 0, 0),
                       Text(o.label, {.style = {.size = 14.0, .color = brand::mutedLight}}));
  Widget field320 = pill;
  if (TvDevice::active() || mediaOf(context).tvMode) field320 = MakeTvFocusRing(pill, 30);
  return SizedBox({.width = 320.0,
                   .child = Column({label, SizedBox(0, 8), field320},
                                   {.crossAxisAlignment = CrossAxisAlignment::start,
                                    .mainAxisSize = MainAxisSize::min})});
}

Widget PrimaryTextField(PrimaryTextFieldOptions options) {
  return widgetWithOptions<PrimaryTextFieldWidget>(std::move(options));
}

}  // namespace quelvo
