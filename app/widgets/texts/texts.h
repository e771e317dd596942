#pragma once
// The shared texts: body text (also the standard inline error text), titles, the app bar title and
// a service's IPv6 address.
#include <functional>
#include <optional>
#include <string>

#include "widgets/element.h"
#include "widgets/notice_origin.h"
#include "widgets/text_style.h"

namespace quelvo {

struct BodySimpleTextOptions {
  Key key;
  std::string text;
  Color color = Colors::white;
  double fontSize = 14;
  TextAlign textAlign = TextAlign::center;
  std::optional<NoticeOrigin> origin;
  std::optional<std::string> reason;
  std::function<std::optional<bool>()> stillShown;
};
class BodySimpleTextWidget : public StatelessWidget {
 public:
  BodySimpleTextOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "BodySimpleText"; }
  // Whether it reports itself as a shown notice.
  bool reportsNotice() const;
};
Widget BodySimpleText(BodySimpleTextOptions options);

struct BodyTitleTextOptions {
  Key key;
  std::string text;
  double fontSize = 32;
  TextAlign textAlign = TextAlign::center;
};
Widget BodyTitleText(BodyTitleTextOptions options);

Widget AppBarTitleText(std::string text, Key key = {});

struct ServiceIpv6TextOptions {
  Key key;
  std::optional<std::string> address;
  std::optional<std::string> label;
  double horizontalPadding = 16;
};
Widget ServiceIpv6Text(ServiceIpv6TextOptions options);

}  // namespace quelvo
