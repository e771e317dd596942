/*
 * Has libqrencode turn the text into a square grid of modules, then draws that grid, widened by
 * the quiet zone on all sides, as newline-terminated lines. Half blocks put two module rows on one
 * line; the other styles spend two columns on each module.
 */
#include "internal/termqr/render.h"

#include <qrencode.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "internal/base/format.h"

namespace quelvovpn::termqr {

namespace {

constexpr const char* kFull = "\u2588";
constexpr const char* kUpper = "\u2580";
constexpr const char* kLower = "\u2584";

struct QRcodeFree {
  void operator()(QRcode* c) const { QRcode_free(c); }
};

}  // namespace

base::Result<std::string> Render(std::string_view text, Style style) {
  // Cleared so that an old value is not taken for the encoder's; if it is still zero after a
  // failure, EINVAL stands in.
  errno = 0;
  std::unique_ptr<QRcode, QRcodeFree> code(
      QRcode_encodeData(static_cast<int>(text.size()),
                        reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
  if (!code) {
    const int e = errno;
    if (e == ERANGE) return base::newError("the text is too long for a QR code");
    return base::errorf("drawing the QR code: %w", base::sysError("", e ? e : EINVAL));
  }
  const int n = code->width;
  const int size = n + 2 * kQuietZone;
  // Takes drawing coordinates: row 4, column 4 is the symbol's first module, and everything
  // outside the symbol is light.
  auto dark = [&](int row, int col) {
    const int r = row - kQuietZone, c = col - kQuietZone;
    if (r < 0 || c < 0 || r >= n || c >= n) return false;
    // Only the lowest bit holds the colour; libqrencode uses the others to mark the module's role.
    return (code->data[r * n + c] & 1) != 0;
  };
  std::string out;
  if (style == Style::HalfBlocks) {
    for (int row = 0; row < size; row += 2) {
      for (int col = 0; col < size; ++col) {
        const bool upper = dark(row, col);
        // QR widths are odd, so size is too: 21 modules give 29 rows, and the last line, at row
        // 28, has no lower half.
        const bool lower = row + 1 < size && dark(row + 1, col);
        out += upper && lower ? kFull : upper ? kUpper : lower ? kLower : " ";
      }
      out += '\n';
    }
    return out;
  }
  const std::string on = style == Style::FullBlocks ? std::string(kFull) + kFull : "##";
  for (int row = 0; row < size; ++row) {
    for (int col = 0; col < size; ++col) out += dark(row, col) ? on : "  ";
    out += '\n';
  }
  return out;
}

}  // namespace quelvovpn::termqr
