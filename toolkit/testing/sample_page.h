#pragma once
// A small stateful page that exercises the toolkit end to end: a text field, a switch, an implicit
// animation, a custom painter with a blurred glow, a notifier-driven builder and a keyed list. The
// headless tests and the GTK screenshot test both run it; docs/ARCHITECTURE.md uses it as the
// example.
#include <string>
#include <vector>

#include "widgets/widgets.h"

namespace quelvo::sample {

// Outside state the page listens to, and counters the tests read.
struct SampleModel {
  ValueNotifier<int> connections{0};
  int pageBuilds = 0;
  int counterBuilds = 0;
  int painterPaints = 0;
};

class SamplePage : public StatefulWidget {
 public:
  explicit SamplePage(SampleModel* m) : model(m) {}
  SampleModel* model;
  std::unique_ptr<StateBase> createState() const override;
};

class SamplePageState : public State<SamplePage> {
 public:
  Widget build(BuildContext& context) override;
  void setProtected(bool on);
  void addItem(std::string name);
  bool isProtected() const { return protected_; }
  TextEditingController& email() { return email_; }

 private:
  TextEditingController email_;
  ScrollController list_;
  bool protected_ = true;
  std::vector<std::string> items_{"Amsterdam", "Berlin", "Chicago", "Dublin", "Espoo"};
  int added_ = 0;
};

// A list row that counts its taps in its own state.
class CounterTile : public StatefulWidget {
 public:
  explicit CounterTile(std::string n) : name(std::move(n)) { key = Key("item-" + name); }
  std::string name;
  std::unique_ptr<StateBase> createState() const override;
};

class CounterTileState : public State<CounterTile> {
 public:
  Widget build(BuildContext& context) override;
  int taps = 0;
};

// The protection ring: a gradient arc, a blurred glow and its caption along the ring.
class RingPainter : public CustomPainter {
 public:
  RingPainter(double progress, Color color, int* paints)
      : progress_(progress), color_(color), paints_(paints) {}
  void paint(Canvas& canvas, Size size) override;
  bool shouldRepaint(const CustomPainter& old) const override;

 private:
  double progress_;
  Color color_;
  int* paints_;
};

Widget samplePage(SampleModel& model);

}  // namespace quelvo::sample
