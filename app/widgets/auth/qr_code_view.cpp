/*
 * Turns a text into a matrix of dark and light modules with libqrencode and paints it as black
 * rectangles on white. The painter encodes once, in its constructor, and keeps the matrix; each
 * paint only lays that matrix out for the size it is given. A text that yields no code leaves a
 * width of 0, which gives an empty path, so just the white ground is drawn.
 */
#include "widgets/auth/qr_code_view.h"

#include <qrencode.h>

#include <cmath>
#include <memory>

#include "foundation/log.h"

namespace quelvo {
namespace {

constexpr Logger kQrCodeViewLog("QR");

struct QrCodeFree {
  void operator()(QRcode* c) const { QRcode_free(c); }
};

}  // namespace

QrMatrix encodeQr(const std::string& text, QrErrorLevel level) {
  QrMatrix out;
  if (text.empty()) return out;
  std::unique_ptr<QRcode, QrCodeFree> code(QRcode_encodeData(
      static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
      level == QrErrorLevel::l ? QR_ECLEVEL_L : QR_ECLEVEL_M));
  if (!code) {
    kQrCodeViewLog.warn("no QR code for a text of {} bytes", text.size());
    return out;
  }
  out.width = code->width;
  out.dark.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.width));
  // libqrencode keeps other flags in the higher bits of each byte; bit 0 alone says whether the
  // module is dark.
  for (size_t i = 0; i < out.dark.size(); ++i) out.dark[i] = (code->data[i] & 1) != 0;
  return out;
}

// Members initialise in the order they are declared, with matrix_ last, so encodeQr reads the
// stored data_ and level_.
QrCodePainter::QrCodePainter(std::string data, QrErrorLevel level, int quietZoneModules)
    : data_(std::move(data)),
      level_(level),
      quietZoneModules_(quietZoneModules),
      matrix_(encodeQr(data_, level_)) {}

Path QrCodePainter::modulesPath(const QrMatrix& m, Size size, int quietZoneModules) {
  Path path;
  if (m.width <= 0) return path;
  const int total = m.width + 2 * quietZoneModules;
  const double side = std::min(size.width, size.height);
  // Whole pixels per module keep the edges sharp, when the square is large enough for them.
  double module = std::floor(side / total);
  if (module < 1) module = side / total;
  // The pixels left over by rounding are split on both sides. A width of 21 with a quiet zone of 4
  // makes total 29; on a side of 200 a module is 6 pixels, the square takes 174, and the first
  // dark column starts at 13 + 24 = 37.
  const double origin = std::floor((side - module * total) / 2) + module * quietZoneModules;
  for (int row = 0; row < m.width; ++row) {
    int col = 0;
    while (col < m.width) {
      if (!m.at(row, col)) {
        ++col;
        continue;
      }
      const int start = col;
      while (col < m.width && m.at(row, col)) ++col;
      path.addRect(
          {origin + start * module, origin + row * module, (col - start) * module, module});
    }
  }
  return path;
}

void QrCodePainter::paint(Canvas& canvas, Size size) {
  canvas.drawPath(Path().addRect({0, 0, size.width, size.height}), Paint{.color = Colors::white});
  const Path modules = modulesPath(matrix_, size, quietZoneModules_);
  if (!modules.empty()) canvas.drawPath(modules, Paint{.color = Colors::black});
}

bool QrCodePainter::shouldRepaint(const CustomPainter& old) const {
  const auto* previous = dynamic_cast<const QrCodePainter*>(&old);
  return previous == nullptr || previous->data_ != data_ || previous->level_ != level_ ||
         previous->quietZoneModules_ != quietZoneModules_;
}

Widget QrCodeView(std::string data, double size, Key key) {
  return CustomPaint({.key = std::move(key),
                      .painter = std::make_shared<QrCodePainter>(std::move(data)),
                      .size = {size, size}});
}

}  // namespace quelvo
