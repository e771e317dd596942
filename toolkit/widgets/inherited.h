#pragma once
// Inherited data: media (size, insets, text scale, motion, brightness, TV mode), locale and text
// direction, and theme. Provide<D> shares any comparable value with a subtree; of<D>() reads it and
// makes the reader rebuild when it changes.
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "widgets/element.h"
#include "widgets/text_style.h"

namespace quelvo {

enum class Brightness { light, dark };

struct MediaData {
  Size size{400, 720};
  EdgeInsets padding;     // system insets
  EdgeInsets viewInsets;  // on-screen keyboard and similar
  double textScale = 1.0;
  bool reducedMotion = false;
  Brightness brightness = Brightness::light;
  bool tvMode = false;
  double devicePixelRatio = 1.0;
  // The caret blinks (GTK's gtk-cursor-blink) with this period (gtk-cursor-blink-time) until this
  // long passes without editing (gtk-cursor-blink-timeout); never with reduced motion.
  bool caretBlink = true;
  Duration caretBlinkPeriod{1200};
  Duration caretBlinkTimeout{10000};
  bool operator==(const MediaData&) const = default;
};

struct LocaleData {
  std::string locale = "en";
  TextDirection direction = TextDirection::ltr;
  bool operator==(const LocaleData&) const = default;
};

// How text fields draw their box: corner radius, border widths, the fill and the focused border
// (the surface and the primary colour when not given).
struct InputTheme {
  double radius = 12;
  double borderWidth = 1;
  double focusedBorderWidth = 2;
  std::optional<Color> fill;
  std::optional<Color> focusedBorder;
  bool operator==(const InputTheme&) const = default;
};

struct ThemeData {
  Color primary = Color::rgb(0x3d5afe);
  Color onPrimary = Colors::white;
  Color surface = Colors::white;
  Color onSurface = Color::rgb(0x1b1b1f);
  Color muted = Color::rgb(0x74777f);
  Color outline = Color::rgb(0xc4c6d0);
  Color error = Color::rgb(0xd32f2f);
  Color disabled = Color::argb(0x611b1b1f);
  // Behind selected text.
  Color selection = Color::argb(0x593d5afe);
  TextStyle text{.family = std::string(kThemeFamily),
                 .size = 14.0,
                 .weight = FontWeight::regular,
                 .color = Color::rgb(0x1b1b1f)};
  static constexpr const char* kThemeFamily = "Raleway";
  InputTheme input;
  bool operator==(const ThemeData&) const = default;
};

template <class D>
class InheritedData : public InheritedWidget {
 public:
  InheritedData(D d, Widget c) : data(std::move(d)) { child = std::move(c); }
  D data;
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return !(static_cast<const InheritedData&>(old).data == data);
  }
};

template <class D>
Widget Provide(D data, Widget child) {
  return make<InheritedData<D>>(std::move(data), std::move(child));
}

// The nearest provided D, or a default-constructed one.
template <class D>
const D& of(BuildContext& context) {
  static const D fallback{};
  auto* w = context.dependOn<InheritedData<D>>();
  return w ? w->data : fallback;
}

inline const MediaData& mediaOf(BuildContext& c) { return of<MediaData>(c); }
inline const LocaleData& localeOf(BuildContext& c) { return of<LocaleData>(c); }
inline const ThemeData& themeOf(BuildContext& c) { return of<ThemeData>(c); }

}  // namespace quelvo
