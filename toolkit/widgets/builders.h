#pragma once
// Builders: a plain builder, one that rebuilds its subtree when a notifier fires, and one that
// hands the constraints of layout to its build function.
#include <functional>

#include "foundation/notifier.h"
#include "widgets/element.h"

namespace quelvo {

using BuildFn = std::function<Widget(BuildContext&)>;

class BuilderWidget : public StatelessWidget {
 public:
  BuildFn builder;
  Widget build(BuildContext& context) const override { return builder(context); }
};
Widget Builder(BuildFn builder, Key key = {});

// Rebuilds only its own subtree when the notifier notifies. A notifier destroyed first is let go:
// the builder rebuilds once and then stays as it is.
class ListenableBuilderWidget : public StatefulWidget {
 public:
  Borrowed<const ChangeNotifier> listenable;
  BuildFn builder;
  std::unique_ptr<StateBase> createState() const override;
};
Widget ListenableBuilder(const ChangeNotifier& listenable, BuildFn builder, Key key = {});

template <class T>
Widget ValueListenableBuilder(const ValueNotifier<T>& notifier,
                              std::function<Widget(BuildContext&, const T&)> builder,
                              Key key = {}) {
  return ListenableBuilder(
      notifier,
      [&notifier, builder = std::move(builder)](BuildContext& c) {
        return builder(c, notifier.value());
      },
      std::move(key));
}

// The build function gets the constraints its parent lays it out with.
class LayoutBuilderWidget : public RenderWidget {
 public:
  std::function<Widget(BuildContext&, const Constraints&)> builder;
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
};
Widget LayoutBuilder(std::function<Widget(BuildContext&, const Constraints&)> builder,
                     Key key = {});

// An element whose children are built while it is laid out (layout builders, lazy lists).
class LayoutBuildElement : public RenderElement {
 public:
  using RenderElement::RenderElement;
  void performRebuild() override;
  void update(Widget newWidget) override;
  // Called by the render object with its constraints.
  virtual void buildForLayout(const Constraints& c) = 0;

 protected:
  bool needsLayoutBuild_ = true;
  std::optional<Constraints> last_;
};

}  // namespace quelvo
