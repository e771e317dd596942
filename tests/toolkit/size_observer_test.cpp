// The size observer: a change of its child's size inside a subtree that rebuilds by itself is
// heard after that frame's layout, once per change; relayouts that keep the size say nothing.
#include "widgets/size_observer.h"

#include <gtest/gtest.h>

#include "foundation/notifier.h"
#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

TEST(SizeObserver, HearsEachNewSizeOnceAfterTheLayoutThatGaveIt) {
  ValueNotifier<double> height(20);
  int rebuilt = 0;
  std::vector<double> heard;
  std::vector<double> laidOutThen;
  WidgetTester t;
  t.pumpWidget(Align(
      {.alignment = Alignment::topLeft(),
       .child = SizeObserver(
           {.onSizeChanged =
                [&](Size s) {
                  heard.push_back(s.height);
                  // Laid out by then: the box already has the size reported.
                  laidOutThen.push_back(t.rectOf(Key("box")).height);
                },
            .child = ValueListenableBuilder<double>(height, [&](BuildContext&, const double& h) {
              ++rebuilt;
              return SizedBox({.key = Key("box"), .width = 50, .height = h});
            })})}));
  t.pump();
  EXPECT_EQ(heard, (std::vector<double>{20}));  // the first layout is a change too

  height.setValue(60);  // only the builder's subtree rebuilds
  t.pump();
  t.pump();
  EXPECT_EQ(heard, (std::vector<double>{20, 60}));
  EXPECT_EQ(laidOutThen, heard);

  // A rebuild and layout of the whole tree that keeps the size reports nothing.
  const int before = rebuilt;
  t.view().rebuildAll();
  t.pump();
  t.pump();
  EXPECT_GT(rebuilt, before);
  EXPECT_EQ(heard, (std::vector<double>{20, 60}));
}

}  // namespace
}  // namespace quelvo
