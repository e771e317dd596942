#pragma once
// Elements: the live tree. Each element holds its current widget, its children and, for stateful
// widgets, the State. On a rebuild a child element is kept when the new widget has the same type
// and key as the old one, so states, text fields, focus and scroll positions survive.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <typeindex>
#include <vector>

#include "foundation/lifetime.h"
#include "widgets/geometry.h"
#include "widgets/widget.h"

namespace quelvo {

class RootView;
class InheritedElement;

class Element {
 public:
  explicit Element(Widget widget);
  virtual ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const Widget& widget() const { return widget_; }
  Element* parent() const { return parent_; }
  RootView& root() const { return *root_; }
  int depth() const { return depth_; }
  bool mounted() const { return mounted_; }
  // The nearest repaint boundary's element at or above this one (null: none), so that a rebuild
  // finds the boundaries around it without walking every ancestor.
  const Element* boundary() const { return boundary_; }

  // The nearest render object at or below this element.
  virtual RenderBox* renderObject() const = 0;
  virtual void visitChildren(const std::function<void(Element&)>& fn) const = 0;

  // Inherited data of type W (an InheritedWidget subclass) above this element, registering this
  // element as a dependent so it rebuilds when the data changes. Null when there is none.
  template <class W>
  const W* dependOn() {
    return static_cast<const W*>(dependOnType(typeid(W)));
  }
  // The same without becoming a dependent.
  template <class W>
  const W* lookup() const {
    return static_cast<const W*>(lookupType(typeid(W)));
  }
  // The nearest ancestor state of type S.
  template <class S>
  S* findAncestorState() const;

  // Layout facts after the last frame: root coordinates and size of renderObject().
  Rect globalRect() const;

  void markNeedsBuild();
  bool dirty() const { return dirty_; }

  // Framework internals, used by the root and by element kinds.
  virtual void mount(Element* parent, RootView& root);
  virtual void unmount();
  virtual void update(Widget newWidget);
  void rebuild();
  virtual void performRebuild() {}
  void notifyDependencyChanged();

 protected:
  static bool canUpdate(const Widget& a, const Widget& b);
  // Reuses, replaces or removes the element in slot so it shows w.
  void updateChild(std::unique_ptr<Element>& slot, const Widget& w);
  // Reconciles a list of children: keyed children match by key, the others by order among the
  // unkeyed ones of the same type.
  void updateChildren(std::vector<std::unique_ptr<Element>>& slots, const Widgets& ws);
  virtual void didChangeDependencies() {}

  Widget widget_;

 private:
  const WidgetBase* dependOnType(const std::type_info& t);
  const WidgetBase* lookupType(const std::type_info& t) const;

  Element* parent_ = nullptr;
  RootView* root_ = nullptr;
  int depth_ = 0;
  const Element* boundary_ = nullptr;
  bool mounted_ = false;
  bool dirty_ = true;
  friend class InheritedElement;
  std::shared_ptr<const std::map<std::type_index, InheritedElement*>> inherited_;
  std::set<InheritedElement*> dependencies_;
};

class ComponentElement : public Element {
 public:
  using Element::Element;
  RenderBox* renderObject() const override;
  void visitChildren(const std::function<void(Element&)>& fn) const override;
  void mount(Element* parent, RootView& root) override;
  void unmount() override;
  void performRebuild() override;
  Element* child() const { return child_.get(); }

 protected:
  virtual Widget buildChild() = 0;
  std::unique_ptr<Element> child_;
};

class StatelessElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void update(Widget newWidget) override;

 protected:
  Widget buildChild() override;
};

class StatefulElement : public ComponentElement {
 public:
  explicit StatefulElement(Widget widget);
  ~StatefulElement() override;
  StateBase& state() const { return *state_; }
  void mount(Element* parent, RootView& root) override;
  void unmount() override;
  void update(Widget newWidget) override;

 protected:
  Widget buildChild() override;
  void didChangeDependencies() override;

 private:
  std::unique_ptr<StateBase> state_;
  bool needsDependencies_ = false;
};

class InheritedElement : public ComponentElement {
 public:
  using ComponentElement::ComponentElement;
  void mount(Element* parent, RootView& root) override;
  void unmount() override;
  void update(Widget newWidget) override;
  void addDependent(Element* e) { dependents_.insert(e); }
  void removeDependent(Element* e) { dependents_.erase(e); }

 protected:
  Widget buildChild() override;

 private:
  std::set<Element*> dependents_;
};

class RenderElement : public Element {
 public:
  explicit RenderElement(Widget widget);
  ~RenderElement() override;
  RenderBox* renderObject() const override { return render_.get(); }
  void visitChildren(const std::function<void(Element&)>& fn) const override;
  void mount(Element* parent, RootView& root) override;
  void unmount() override;
  void update(Widget newWidget) override;
  void performRebuild() override;
  // Relinks the render children to the render objects of the current child elements.
  virtual void syncRenderChildren();

 protected:
  std::unique_ptr<RenderBox> render_;
  std::vector<std::unique_ptr<Element>> children_;
};

// Links every render object in the subtree to its render children.
void syncRenderTree(Element& e);

// Holds state across rebuilds of a StatefulWidget.
class StateBase {
 public:
  StateBase() = default;
  virtual ~StateBase() = default;
  StateBase(const StateBase&) = delete;
  StateBase& operator=(const StateBase&) = delete;

  virtual void initState() {}
  virtual void didChangeDependencies() {}
  virtual Widget build(BuildContext& context) = 0;
  virtual void dispose() {}

  // Runs fn and rebuilds this state's element on the next frame.
  void setState(const std::function<void()>& fn = {});
  bool mounted() const { return element_ != nullptr; }
  BuildContext& context() const { return *static_cast<BuildContext*>(element_); }
  // Runs fn after the next frame's layout.
  void addPostFrameCallback(std::function<void()> fn);
  // False once this state is disposed; a coroutine takes it before a wait and checks it after.
  Alive alive() const { return guard_.token(); }

 protected:
  virtual void didUpdateWidgetBase(const WidgetBase& old) { (void)old; }
  const WidgetBase& widgetBase() const;

 private:
  friend class StatefulElement;
  StatefulElement* element_ = nullptr;
  LifetimeGuard guard_;
};

template <class W>
class State : public StateBase {
 public:
  const W& widget() const { return static_cast<const W&>(widgetBase()); }
  virtual void didUpdateWidget(const W& old) { (void)old; }

 private:
  void didUpdateWidgetBase(const WidgetBase& old) final {
    didUpdateWidget(static_cast<const W&>(old));
  }
};

// Shorthand for a stateful widget class: struct LoginPage : StatefulOf<LoginPage, LoginPageState>
// {}.
template <class Self, class S>
class StatefulOf : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override { return std::make_unique<S>(); }
};

template <class S>
S* Element::findAncestorState() const {
  for (Element* e = parent_; e; e = e->parent_)
    if (auto* se = dynamic_cast<StatefulElement*>(e))
      if (auto* s = dynamic_cast<S*>(&se->state())) return s;
  return nullptr;
}

template <class S>
S* GlobalKey::currentState() const {
  auto* se = dynamic_cast<StatefulElement*>(slot_->element);
  return se ? dynamic_cast<S*>(&se->state()) : nullptr;
}

}  // namespace quelvo
