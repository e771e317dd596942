// The height reporter: first layout, changes above half a pixel, the newest callback.
#include "widgets/home/report_height.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/widget_tester.h"
#include "widgets/basic.h"

namespace quelvo {
namespace {

// Lays out boxes of changing height and records what ReportHeight passes on. Align loosens the
// constraints, so a box keeps its own height instead of filling the window. Each show replaces the
// widget in the same tester, which lets the reporter keep its state between calls.
TEST(ReportHeight, ReportsTheFirstLayoutThenOnlyChangesAboveHalfAPixel) {
  WidgetTester t;
  std::vector<double> reports;
  auto show = [&](double h) {
    t.pumpWidget(
        Align({.alignment = Alignment::topLeft(),
               .child = ReportHeight(SizedBox(10, h), [&](double v) { reports.push_back(v); })}));
    t.pump();
  };
  show(100);
  EXPECT_EQ(reports, (std::vector<double>{100}));
  // Against the reported 100 these heights differ by 0.5, 0 and 0.4, so none is passed on; exactly
  // half a pixel is not enough. The 100.6 below differs by 0.6 and is.
  show(100.5);
  show(100);
  show(99.6);
  EXPECT_EQ(reports, (std::vector<double>{100}));
  show(100.6);
  EXPECT_EQ(reports, (std::vector<double>{100, 100.6}));
  show(100.6);
  EXPECT_EQ(reports.size(), 2u);
}

TEST(ReportHeight, TheNewestCallbackHearsTheNextChange) {
  WidgetTester t;
  std::vector<std::string> log;
  auto show = [&](std::string owner, Widget child) {
    t.pumpWidget(Align({.alignment = Alignment::topLeft(),
                        .child = ReportHeight(std::move(child), [&log, owner](double v) {
                          log.push_back(owner + ":" + std::to_string(int(v)));
                        })}));
    t.pump();
  };
  show("first", SizedBox(10, 40));
  // Swapping the callback at an unchanged height reports nothing. The next layout is 40 + 12 = 52
  // high, and only the second owner hears of it.
  show("second", SizedBox(10, 40));
  show("second", Column({SizedBox(10, 40), SizedBox(10, 12)}, {.mainAxisSize = MainAxisSize::min}));
  EXPECT_EQ(log, (std::vector<std::string>{"first:40", "second:52"}));
}

}  // namespace
}  // namespace quelvo
