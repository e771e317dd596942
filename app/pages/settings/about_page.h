#pragma once
// The About page: the product and its version, and the links out of the application (the site
// and its mirror, the legal pages, the review page, support and the social profiles). Links are
// opened carefully: in an application of their own, else as the platform does by default, else
// in a web view after the reconnect hold; a native alert says when none could.
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

class AboutPage : public StatelessWidget {
 public:
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "AboutPage"; }

  // Opens uri, or shows why it could not be opened.
  static Task<void> _launch(std::string uri);
};

Widget MakeAboutPage();

// The version line: "version" and the version label, or the label alone without a version.
std::string aboutVersionLine(const std::optional<std::string>& version);
// The support e-mail link with the translated subject and greeting.
std::string aboutSupportMailto(const std::string& address);

}  // namespace quelvo
