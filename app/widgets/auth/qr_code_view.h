#pragma once
// A QR code of a text (error correction M and a quiet zone of 4 modules unless told otherwise)
// drawn on white. The painter redraws only when the text or its code's form changes. encodeQr is
// the one place texts become module matrices.
#include <string>
#include <vector>

#include "widgets/custom_paint.h"

namespace quelvo {

inline constexpr int kQrQuietZoneModules = 4;

// The modules of a text's QR code, row by row (true = dark); width 0 when it cannot be encoded.
struct QrMatrix {
  int width = 0;
  std::vector<bool> dark;
  bool at(int row, int col) const { return dark[static_cast<size_t>(row * width + col)]; }
};
enum class QrErrorLevel { l, m };
// 8-bit mode, the smallest version the text fits in.
QrMatrix encodeQr(const std::string& text, QrErrorLevel level = QrErrorLevel::m);

class QrCodePainter : public CustomPainter {
 public:
  explicit QrCodePainter(std::string data, QrErrorLevel level = QrErrorLevel::m,
                         int quietZoneModules = kQrQuietZoneModules);
  void paint(Canvas& canvas, Size size) override;
  bool shouldRepaint(const CustomPainter& old) const override;
  const std::string& data() const { return data_; }
  // The dark modules of matrix laid out in a square of size (quiet zone included), one rectangle
  // per run of dark modules in a row.
  static Path modulesPath(const QrMatrix& matrix, Size size,
                          int quietZoneModules = kQrQuietZoneModules);

 private:
  std::string data_;
  QrErrorLevel level_;
  int quietZoneModules_;
  QrMatrix matrix_;
};

Widget QrCodeView(std::string data, double size, Key key = {});

}  // namespace quelvo
