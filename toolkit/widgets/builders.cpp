/*
 * Builds subtrees from functions: plainly, again whenever a notifier fires, or during layout. The
 * layout kind is split in two: the element only notes that a build is due, and its render object
 * calls buildForLayout from performLayout, so the child is built for the constraints at hand just
 * before it is laid out with them.
 */
#include "widgets/builders.h"

#include "widgets/render.h"
#include "widgets/root_view.h"

namespace quelvo {
namespace {

class ListenableBuilderState : public State<ListenableBuilderWidget> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const ListenableBuilderWidget& old) override {
    if (old.listenable != widget().listenable) listen();
  }
  void dispose() override { sub_.reset(); }
  Widget build(BuildContext& context) override {
    // The builder reads the notifier: once it is gone the last subtree stays.
    if (!widget().listenable.gone()) last_ = widget().builder(context);
    return last_;
  }

 private:
  void listen() {
    // Dropped first, so that no old subscription stays when the new notifier is null.
    sub_.reset();
    if (auto* l = widget().listenable.get()) sub_ = l->addListener([this] { setState(); });
  }
  Subscription sub_;
  Widget last_;
};

class RenderLayoutBuild : public RenderBox {
 public:
  LayoutBuildElement* owner = nullptr;

 protected:
  Size performLayout(const Constraints& c) override {
    owner->buildForLayout(c);
    if (auto* ch = onlyChild()) {
      ch->offset = {};
      return ch->layout(c);
    }
    return c.smallest();
  }
};

class LayoutBuilderElement : public LayoutBuildElement {
 public:
  using LayoutBuildElement::LayoutBuildElement;
  void mount(Element* parent, RootView& root) override {
    LayoutBuildElement::mount(parent, root);
    // Set after the base mount, because render_ must exist by then, and before layout, because
    // performLayout calls through owner unchecked.
    static_cast<RenderLayoutBuild&>(*render_).owner = this;
  }
  void buildForLayout(const Constraints& c) override {
    // Equal constraints alone do not force a build; a rebuild request or a new widget does,
    // through the flag.
    if (!needsLayoutBuild_ && last_ && *last_ == c) return;
    // Cleared before the builder runs, so a request made meanwhile survives until the next layout.
    needsLayoutBuild_ = false;
    last_ = c;
    const auto& w = static_cast<const LayoutBuilderWidget&>(*widget_);
    if (children_.empty()) children_.resize(1);
    updateChild(children_[0], w.builder(*this, c));
    // Dirty descendants built now are done for this frame.
    syncRenderTree(*this);
  }
};

}  // namespace

Widget Builder(BuildFn builder, Key key) {
  auto w = std::make_shared<BuilderWidget>();
  w->builder = std::move(builder);
  w->key = std::move(key);
  return w;
}

std::unique_ptr<StateBase> ListenableBuilderWidget::createState() const {
  return std::make_unique<ListenableBuilderState>();
}

Widget ListenableBuilder(const ChangeNotifier& listenable, BuildFn builder, Key key) {
  auto w = std::make_shared<ListenableBuilderWidget>();
  w->listenable = &listenable;
  w->builder = std::move(builder);
  w->key = std::move(key);
  return w;
}

void LayoutBuildElement::performRebuild() {
  // The children are built during layout; ask for one.
  needsLayoutBuild_ = true;
}

void LayoutBuildElement::update(Widget newWidget) {
  RenderElement::update(std::move(newWidget));
  // The new widget may carry another builder, so unchanged constraints must not skip the build.
  needsLayoutBuild_ = true;
}

std::unique_ptr<Element> LayoutBuilderWidget::createElement() const {
  // shared_from_this needs the widget to be held by a shared_ptr, as LayoutBuilder makes it.
  return std::make_unique<LayoutBuilderElement>(Widget(shared_from_this()));
}
std::unique_ptr<RenderBox> LayoutBuilderWidget::createRender() const {
  return std::make_unique<RenderLayoutBuild>();
}
// Nothing to copy: buildForLayout reads the builder from the element's current widget.
void LayoutBuilderWidget::updateRender(RenderBox&) const {}

Widget LayoutBuilder(std::function<Widget(BuildContext&, const Constraints&)> builder, Key key) {
  auto w = std::make_shared<LayoutBuilderWidget>();
  w->builder = std::move(builder);
  w->key = std::move(key);
  return w;
}

}  // namespace quelvo
