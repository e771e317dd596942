/*
 * Encodes a referral link as a QR code, paints it in a bottom sheet and waits for that sheet to
 * close. The opener hands link and code to a builder, which makes the content; the content gives
 * the link to a painter that encodes it once on construction and reuses the matrix for each paint.
 */
#include "widgets/referral_qr_sheet.h"

#include <memory>

#include "localization/translations.h"
#include "widgets/app_colors.h"
#include "widgets/auth/qr_code_view.h"
#include "widgets/bottom_sheet.h"
#include "widgets/custom_paint.h"
#include "widgets/semantics.h"
#include "widgets/sheet_handle.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr Color kReferralQrNavy = Color::argb(0xFF0B1A3A);
// The painted square only; with the 12 padding on each side the white box is 210 + 24 = 234 wide.
constexpr double kReferralQrSize = 210;

// Square modules and finders: each dark module a plain square in navy.
class ReferralQrPainter : public CustomPainter {
 public:
  explicit ReferralQrPainter(std::string link) : link_(std::move(link)), matrix_(encodeQr(link_)) {}
  void paint(Canvas& canvas, Size size) override {
    // Without a usable matrix nothing is drawn, and the white box stays empty.
    if (matrix_.width <= 0) return;
    canvas.drawPath(QrCodePainter::modulesPath(matrix_, size), {.color = kReferralQrNavy});
  }
  // Every build of the sheet makes a new painter, so comparing links avoids a repaint when the
  // code would look the same. A painter of another type always repaints.
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const ReferralQrPainter*>(&old);
    return o == nullptr || o->link_ != link_;
  }

 private:
  // Must stay declared before matrix_: members are initialised in declaration order, and the
  // matrix is encoded from link_ after the argument was moved into it.
  std::string link_;
  QrMatrix matrix_;
};

// Spaced by letter spacing, not by blanks, so the code stays one word for screen readers.
Widget referralQrCode(const std::string& code) {
  return Text(code, {.key = Key("referral-qr-code"),
                     .style = {.size = 26.0,
                               .weight = FontWeight::bold,
                               .color = app_colors::sheetText,
                               .letterSpacing = 4.0},
                     .align = TextAlign::center});
}

}  // namespace

// The column stretches its children, so Center keeps the white box square. The hint text is used
// twice, as the image's label and as the visible line below the code.
Widget ReferralQrSheet(std::string link, std::string code) {
  return Padding(
      EdgeInsets::only(24, 12, 24, 24),
      Column(
          {SheetHandle(app_colors::mutedSoft), SizedBox(0, 18),
           Center(Semantics(
               {.key = Key("referral-qr"),
                .role = SemanticsRole::image,
                .label = tr("referral_qr_hint"),
                .child =
                    Container({.padding = EdgeInsets::all(12),
                               .decoration = BoxDecoration{.color = Colors::white,
                                                           .radius = BorderRadius::circular(16)},
                               .child = CustomPaint(
                                   {.painter = std::make_shared<ReferralQrPainter>(std::move(link)),
                                    .size = {kReferralQrSize, kReferralQrSize}})})})),
           SizedBox(0, 16), referralQrCode(code), SizedBox(0, 8),
           Text(tr("referral_qr_hint"), {.style = {.size = 13.0, .color = app_colors::mutedSoft},
                                         .align = TextAlign::center})},
          {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min}));
}

Task<void> showReferralQrSheet(BuildContext& context, std::string link, std::string code) {
  // The builder may run again while the sheet is open, so it passes copies of its captured strings
  // and keeps its own.
  Task<std::optional<std::any>> showing = showModalBottomSheet(
      context, {.builder = [link = std::move(link), code = std::move(code)](
                               BuildContext&) { return ReferralQrSheet(link, code); },
                .name = "referral-qr-sheet"});
  // The sheet's result is dropped; callers learn only that it has closed.
  co_await showing;
}

}  // namespace quelvo
