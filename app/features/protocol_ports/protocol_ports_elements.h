#pragma once
// The small elements the protocol ports pages and sheets share: the protocol badge, the port pill,
// cards, tags, chips, notices, buttons, the pending dot and the text style. Each is built from its
// arguments alone and holds no state.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "models/protocol_ports.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

// The text style of these pages: Raleway, white, line height 1.35, normal weight unless given.
struct PP {
  struct Opt {
    std::optional<Color> color;
    std::optional<double> height;
    std::optional<FontWeight> weight;
  };
  static TextStyle t(double size, Opt opt = {});
};

namespace ports_ui {

inline constexpr Color kAmber = Color::rgb(0xFFC56B);
inline constexpr Color kGreen = Color::rgb(0x4CD787);
inline constexpr Color kBlue = Color::rgb(0x8FA9FF);
inline constexpr Color kGrey = Color::rgb(0x6C7FA6);
inline constexpr Color kRed = Color::rgb(0xFF7A7A);
inline constexpr Color kAccent = Color::rgb(0x4F7BFF);
inline constexpr Color kBackground = Color::rgb(0x0A1225);
inline constexpr Color kCardFill = Color::rgb(0x111D36);
inline constexpr Color kCardBorder = Color::rgb(0x263A63);
inline constexpr Color kSecondary = Color::rgb(0x9FB2D6);
inline constexpr Color kPillFill = Color::rgb(0x172849);
inline constexpr Color kOutlineBorder = Color::rgb(0x3A5696);
inline constexpr double kCardGap = 14;

namespace icons {
// The toolkit's own glyphs, by the names these pages use.
inline const IconData &check = Icons::check, &checkCircle = Icons::checkCircle,
                      &chevron = Icons::chevronRight, &lock = Icons::lock, &add = Icons::add,
                      &delete_ = Icons::delete_, &refresh = Icons::refresh,
                      &arrow = Icons::arrowForward, &warning = Icons::warning, &info = Icons::info;
}  // namespace icons

// "ports_desc_" and the kind's wire key: the protocol's one-line description.
std::string descriptionKey(ProtocolKind kind);
// "K", "Q", "V", "V2", ...
std::string_view badgeText(ProtocolKind kind);
// 0.42 × size for a one-letter text, 0.34 × size otherwise.
double badgeFontSize(std::string_view text, double size);

struct CardOptions {
  Key key;
  IconData icon;
  std::string title;
  Widget child;
  Widget tag;  // optional, at the header's right end
};
Widget Card(CardOptions options);

Widget Tag(std::string text, Color color, bool spinner = false, Key key = {});

struct ChipOptions {
  Key key;
  std::string label;
  bool selected = false;
  std::function<void()> onTap;
};
Widget Chip(ChipOptions options);

struct NoticeOptions {
  Key key;
  IconData icon;
  Color color;
  std::string title;
  std::string body;  // empty: none
};
// Reported as "protocol_ports_notice" banners: red an error, amber or blue a warning, else info.
Widget Notice(NoticeOptions options);
std::string severityOf(Color color);

struct OutlineButtonOptions {
  Key key;
  IconData icon;
  std::string label;
  std::function<void()> onPressed;
};
Widget OutlineButton(OutlineButtonOptions options);

struct PrimaryButtonOptions {
  Key key;
  std::string label;
  std::function<void()> onPressed;  // none: dimmed and inert
  bool compact = false;
  bool busy = false;
};
Widget PrimaryButton(PrimaryButtonOptions options);

Widget Dot(Color color = kAmber);

}  // namespace ports_ui

// A size × size square with the kind's gradient and its badge text in bold white.
Widget ProtocolBadge(ProtocolKind kind, double size, Key key = {});

// One slot: a lock when fixed, the port label and the transports. Large on detail pages.
Widget PortPill(const PortSlot& slot, bool highlighted, bool large, Key key = {});

}  // namespace quelvo
