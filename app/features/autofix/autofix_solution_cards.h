#pragma once
// The fixer's solution cards: the offered solution with its place row and route diagram, the
// recommended and the other options, the apply progress, outcomes and notices, and the two
// button kinds. Stateless: each shows what it is given and calls back.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "features/autofix/autofix_controller.h"
#include "features/autofix/autofix_texts.h"
#include "widgets/custom_paint.h"
#include "widgets/element.h"

namespace quelvo {

Widget AutofixSolutionCard(const AutofixSolution& solution, bool fromRussia,
                           const AutofixPlaceNamer& placeName, Widget action);
Widget AutofixRecommendedCard(Key key, const AutofixSolution& solution, bool fromRussia,
                              const AutofixPlaceNamer& placeName, std::function<void()> onChoose);
Widget AutofixAlternativeCard(Key key, const AutofixSolution& solution,
                              const AutofixPlaceNamer& placeName, std::function<void()> onChoose);
Widget AutofixPlaceRow(const AutofixPlace& place, const std::string& name);
// A two-letter country's round flag (looked up in lower case), else a globe.
Widget AutofixPlaceFlag(const std::string& country, double size);

// Four columns (you, entry, exit, internet) joined by three links.
Widget AutofixRouteDiagram(const AutofixPlace& entry, const AutofixPlace& exit,
                           const AutofixPlaceNamer& placeName);
// The links: link i from i·w + w/2 + 22, w − 44 wide, 19 below the top (w a quarter of the width).
class AutofixRouteLinks : public CustomPainter {
 public:
  void paint(Canvas& canvas, Size size) override;
  bool shouldRepaint(const CustomPainter&) const override { return false; }
};

struct AutofixApplyProgressOptions {
  AutofixPhase phase = AutofixPhase::applying;
  bool reconnectTimeout = false;
  std::function<void()> onClose, onRetry, onConnect, onAskOskel;
  std::function<void()> onOpenHapp;  // none: no Happ action
};
Widget AutofixApplyProgress(const AutofixApplyProgressOptions& o);

Widget AutofixOutcome(IconData icon, Color color, const std::string& title, const std::string& text,
                      Widgets actions, Key key = {});
Widget AutofixNoticeCard(IconData icon, Color color, const std::string& title,
                         const std::string& text,
                         std::optional<std::pair<IconData, std::string>> highlight, Widgets actions,
                         Key key = {});
Widget AutofixPrimaryAction(const std::string& label, std::function<void()> onPressed,
                            Key key = {});
Widget AutofixQuietAction(IconData icon, const std::string& label, std::function<void()> onPressed,
                          Key key = {});

}  // namespace quelvo
