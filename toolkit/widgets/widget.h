#pragma once
// A Widget is a cheap, shared, immutable description of part of the interface. Elements (element.h)
// are the live instances that the descriptions configure.
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "widgets/key.h"

namespace quelvo {

class Element;
class RenderBox;
class StateBase;
using BuildContext = Element;

class WidgetBase : public std::enable_shared_from_this<WidgetBase> {
 public:
  virtual ~WidgetBase() = default;
  virtual std::unique_ptr<Element> createElement() const = 0;
  // A short name for diagnostics and finders ("Text", "TextField", ...).
  virtual std::string typeName() const;
  // Whether its content keeps a surface of its own (a repaint boundary).
  virtual bool repaintsApart() const { return false; }
  Key key;
};

class Widget {
 public:
  Widget() = default;
  Widget(std::nullptr_t) {}  // NOLINT: "no widget" reads naturally as nullptr
  template <class W>
  Widget(std::shared_ptr<W> node) : node_(std::move(node)) {}  // NOLINT: implicit by design
  const WidgetBase* operator->() const { return node_.get(); }
  const WidgetBase& operator*() const { return *node_; }
  const WidgetBase* get() const { return node_.get(); }
  explicit operator bool() const { return static_cast<bool>(node_); }
  template <class W>
  const W* as() const {
    return dynamic_cast<const W*>(node_.get());
  }
  bool operator==(const Widget& o) const { return node_ == o.node_; }

 private:
  std::shared_ptr<const WidgetBase> node_;
};

using Widgets = std::vector<Widget>;

// Builds a widget of class W (a WidgetBase subclass) from its constructor arguments.
template <class W, class... A>
Widget make(A&&... args) {
  return Widget(std::make_shared<W>(std::forward<A>(args)...));
}

// Builds a widget of class W that keeps its options in `o` and takes its key from them.
template <class W, class O>
Widget withOptions(O options) {
  auto w = std::make_shared<W>();
  w->key = options.key;
  w->o = std::move(options);
  return Widget(std::move(w));
}

// A widget whose description is another widget tree built from its own fields.
class StatelessWidget : public WidgetBase {
 public:
  virtual Widget build(BuildContext& context) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

// A widget whose element holds a State that lives as long as the element does.
class StatefulWidget : public WidgetBase {
 public:
  virtual std::unique_ptr<StateBase> createState() const = 0;
  std::unique_ptr<Element> createElement() const override;
};

// A widget that shares data with its subtree; dependents rebuild when updateShouldNotify says so.
class InheritedWidget : public WidgetBase {
 public:
  Widget child;
  virtual bool updateShouldNotify(const InheritedWidget& old) const = 0;
  std::unique_ptr<Element> createElement() const override;
};

// A widget with a render object that lays out and paints.
class RenderWidget : public WidgetBase {
 public:
  virtual std::unique_ptr<RenderBox> createRender() const = 0;
  virtual void updateRender(RenderBox& render) const = 0;
  virtual Widgets childWidgets() const { return {}; }
  std::unique_ptr<Element> createElement() const override;
};

}  // namespace quelvo
