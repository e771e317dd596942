#pragma once
// The trial's sheet kit: one way to open a sheet (one frame, one height rule), the header row and
// the four buttons that the trial's sheets and pages share, and the opener of the site's pages in
// the interface language. It holds no state and logs nothing; the sheets log their own events.
#include <any>
#include <functional>
#include <optional>
#include <string>

#include "features/nopay/nopay_palette.h"
#include "foundation/task.h"
#include "widgets/bottom_sheet.h"
#include "widgets/text.h"

namespace quelvo {

// The kit's own tones, beside the trial's palette (nopay_palette.h).
namespace nopay_kit {
inline constexpr Color kHandle = Color::rgb(0x3A4660);
inline constexpr Color kBarrier = Color::argb(0xB3000000);
}  // namespace nopay_kit

// Height limits of a sheet as fractions of the window's height.
inline constexpr double kNopaySheetMaxTall = 0.86;
inline constexpr double kNopaySheetMax = 0.92;
inline constexpr double kNopaySheetMinTall = 0.6;

struct NopaySheetFrameOptions {
  Widget child;
  bool tall = false;
  bool scrolls = true;
};
// Keyed "nopay-sheet-frame"; its handle "nopay-sheet-handle".
Widget NopaySheetFrame(NopaySheetFrameOptions options);

// Opens the sheet over the current page; answers what the body closed it with, or nothing when
// the user closed it by the barrier, a drag or the back action.
Task<std::any> showNopaySheetRaw(BuildContext& context, BuildFn builder, bool scrolls = true,
                                 bool tall = false);
template <class T>
Task<std::optional<T>> showNopaySheet(BuildContext& context, BuildFn builder, bool scrolls = true,
                                      bool tall = false) {
  return resultAs<T>(showNopaySheetRaw(context, std::move(builder), scrolls, tall));
}

// Closes the sheet (or dialog) around context with value, only while it is the current route; a
// second tap while it is leaving does nothing.
std::function<void(std::any)> nopayCloser(BuildContext& context);

struct NopaySheetHeaderOptions {
  IconData icon;
  std::string title;
  Color accent = nopay_palette::blue;
  Widget trailing;
};
Widget NopaySheetHeader(NopaySheetHeaderOptions options);

// A sheet's body text: muted, with room between its lines.
TextStyle nopaySheetTextStyle();
Widget nopaySheetText(const std::string& text, Key key = {});
// A sheet's body: its rows at the full width inside the sheet's margins.
Widget nopaySheetColumn(Key key, Widgets children, double spacing = 12);

struct NopayPrimaryButtonOptions {
  Key key;
  std::string label;
  std::function<void()> onTap;
  bool busy = false;
};
Widget NopayPrimaryButton(NopayPrimaryButtonOptions options);

struct NopayOutlineButtonOptions {
  Key key;
  std::string label;
  std::function<void()> onTap;
};
Widget NopayOutlineButton(NopayOutlineButtonOptions options);

struct NopayQuietButtonOptions {
  Key key;
  std::string label;
  std::function<void()> onTap;
};
Widget NopayQuietButton(NopayQuietButtonOptions options);

struct NopaySocialButtonOptions {
  Key key;
  std::string label;
  std::function<void()> onTap;
  std::optional<IconData> icon;
  std::string asset;  // an image of the application's assets; none when empty
  bool dark = false;
};
Widget NopaySocialButton(NopaySocialButtonOptions options);

// The site's address of a page ("privacy-policy") in a language: the site base, the language's
// prefix and the path.
std::string nopaySitePageUrl(const std::string& languageCode, const std::string& path);
// Opens the page in the browser in the interface language; never fails and shows nothing.
Task<void> openNopaySitePage(BuildContext& context, std::string path);

}  // namespace quelvo
