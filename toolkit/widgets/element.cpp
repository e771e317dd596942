/*
 * Turns widgets into a live tree of elements and keeps that tree in step as widgets are replaced.
 * Mounting runs downward: an element links itself to its parent and root, then rebuild() obtains
 * the child widgets and passes them to updateChild or updateChildren, which update, create or
 * unmount child elements. Later changes come in through markNeedsBuild, which registers the
 * element with the root until rebuild() runs. Unmounting goes children first, while the ancestors
 * they unregister from still exist. Render objects are linked in a separate pass, syncRenderTree.
 */
#include "widgets/element.h"

#include <cxxabi.h>

#include <algorithm>
#include <map>

#include "widgets/render.h"
#include "widgets/root_view.h"

namespace quelvo {

// "quelvo::TextWidget" becomes "Text". A template name keeps its qualifiers, because its last "::"
// may lie inside the arguments.
std::string WidgetBase::typeName() const {
  int status = 0;
  const char* raw = typeid(*this).name();
  char* d = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
  std::string name = status == 0 && d ? d : raw;
  // __cxa_demangle allocates its result with malloc, so it is released with free, after name has
  // copied it.
  free(d);
  if (auto p = name.rfind("::"); p != std::string::npos && name.find('<') == std::string::npos)
    name = name.substr(p + 2);
  if (name.size() > 6 && name.ends_with("Widget")) name.resize(name.size() - 6);
  return name;
}

// shared_from_this needs the widget to be owned by a shared_ptr already; otherwise it throws
// std::bad_weak_ptr.
std::unique_ptr<Element> StatelessWidget::createElement() const {
  return std::make_unique<StatelessElement>(Widget(shared_from_this()));
}

Element::Element(Widget widget) : widget_(std::move(widget)) {}
Element::~Element() = default;

bool Element::canUpdate(const Widget& a, const Widget& b) {
  return a && b && typeid(*a) == typeid(*b) && a->key == b->key;
}

// The parent must be mounted before its child, since depth, boundary and the inherited map are
// taken from it here. The map is shared, not copied; an InheritedElement swaps in its own extended
// copy.
void Element::mount(Element* parent, RootView& root) {
  parent_ = parent;
  root_ = &root;
  depth_ = parent ? parent->depth_ + 1 : 0;
  // An element keeps its parent and its widget's type for life.
  boundary_ = widget_->repaintsApart() ? this : parent ? parent->boundary_ : nullptr;
  mounted_ = true;
  inherited_ = parent ? parent->inherited_ : nullptr;
  if (widget_->key.slot_) widget_->key.slot_->element = this;
}

void Element::unmount() {
  // Without this, an inherited element that outlives this one would later notify a dangling
  // pointer.
  for (auto* ie : dependencies_) ie->removeDependent(this);
  dependencies_.clear();
  // Another element may have taken over the key's slot by now; its entry must stay.
  if (widget_->key.slot_ && widget_->key.slot_->element == this)
    widget_->key.slot_->element = nullptr;
  mounted_ = false;
  root_->forget(this);
}

void Element::update(Widget newWidget) {
  if (widget_->key.slot_ && widget_->key.slot_->element == this)
    widget_->key.slot_->element = nullptr;
  widget_ = std::move(newWidget);
  if (widget_->key.slot_) widget_->key.slot_->element = this;
}

void Element::markNeedsBuild() {
  if (!mounted_) return;
  dirty_ = true;
  root_->markDirty(this);
}

void Element::rebuild() {
  if (!mounted_ || !dirty_) return;
  // Cleared before building, so a mark made during the build is kept for a later rebuild. dirty_
  // starts out true, which lets the first rebuild() from mount() through.
  dirty_ = false;
  root_->forget(this);
  performRebuild();
}

void Element::notifyDependencyChanged() {
  didChangeDependencies();
  markNeedsBuild();
}

// An empty widget removes the child. A matching one updates it in place, and an equal one leaves
// it alone, so the descent stops there. Otherwise the old child is unmounted before its
// replacement is mounted.
void Element::updateChild(std::unique_ptr<Element>& slot, const Widget& w) {
  if (!w) {
    if (slot) slot->unmount();
    slot.reset();
    return;
  }
  if (slot && canUpdate(slot->widget(), w)) {
    if (!(slot->widget() == w)) slot->update(w);
    return;
  }
  if (slot) slot->unmount();
  slot = w->createElement();
  slot->mount(this, *root_);
}

// Old children are moved out of slots first, so until the final assignment slots holds nulls. When
// a key occurs twice among the new widgets, the first takes the old element and the second gets a
// fresh one.
void Element::updateChildren(std::vector<std::unique_ptr<Element>>& slots, const Widgets& ws) {
  std::map<Key, std::unique_ptr<Element>> keyed;
  std::vector<std::unique_ptr<Element>> unkeyed;
  for (auto& s : slots) {
    if (!s) continue;
    if (!s->widget()->key.empty() && !keyed.count(s->widget()->key))
      keyed.emplace(s->widget()->key, std::move(s));
    else
      unkeyed.push_back(std::move(s));
  }
  std::vector<std::unique_ptr<Element>> out;
  out.reserve(ws.size());
  size_t nextUnkeyed = 0;
  for (const auto& w : ws) {
    if (!w) continue;
    std::unique_ptr<Element> slot;
    if (!w->key.empty()) {
      auto it = keyed.find(w->key);
      if (it != keyed.end()) {
        slot = std::move(it->second);
        keyed.erase(it);
      }
    } else {
      // The first remaining unkeyed old child of the same type, keeping order.
      for (size_t i = nextUnkeyed; i < unkeyed.size(); ++i) {
        if (unkeyed[i] && canUpdate(unkeyed[i]->widget(), w)) {
          slot = std::move(unkeyed[i]);
          // The search only moves forward. With old children of types A, B, A and new ones B, A,
          // A, B takes index 1, the next A takes index 2, and the last A is created anew although
          // index 0 is left; that one is unmounted below.
          nextUnkeyed = i + 1;
          break;
        }
      }
    }
    // A key match does not imply the same type; updateChild replaces the element when the types
    // differ.
    updateChild(slot, w);
    out.push_back(std::move(slot));
  }
  for (auto& [k, e] : keyed) e->unmount();
  for (auto& e : unkeyed)
    if (e) e->unmount();
  slots = std::move(out);
}

// Matches the exact widget type: a subclass is not found under its base class.
const WidgetBase* Element::lookupType(const std::type_info& t) const {
  if (!inherited_) return nullptr;
  auto it = inherited_->find(std::type_index(t));
  return it == inherited_->end() ? nullptr : it->second->widget().get();
}

// The link is recorded on both sides, so unmount() can undo it. It lasts until then, even if later
// builds stop asking for the type.
const WidgetBase* Element::dependOnType(const std::type_info& t) {
  if (!inherited_) return nullptr;
  auto it = inherited_->find(std::type_index(t));
  if (it == inherited_->end()) return nullptr;
  it->second->addDependent(this);
  dependencies_.insert(it->second);
  return it->second->widget().get();
}

Rect Element::globalRect() const {
  auto* r = renderObject();
  return r ? r->globalRect() : Rect{};
}

// Component elements.

RenderBox* ComponentElement::renderObject() const {
  return child_ ? child_->renderObject() : nullptr;
}

void ComponentElement::visitChildren(const std::function<void(Element&)>& fn) const {
  if (child_) fn(*child_);
}

void ComponentElement::mount(Element* parent, RootView& root) {
  Element::mount(parent, root);
  rebuild();
}

void ComponentElement::unmount() {
  if (child_) child_->unmount();
  child_.reset();
  Element::unmount();
}

void ComponentElement::performRebuild() { updateChild(child_, buildChild()); }

void StatelessElement::update(Widget newWidget) {
  Element::update(std::move(newWidget));
  // rebuild() returns at once on a clean element, so the mark has to come first.
  markNeedsBuild();
  rebuild();
}

Widget StatelessElement::buildChild() {
  return static_cast<const StatelessWidget&>(*widget_).build(*this);
}

std::unique_ptr<Element> StatefulWidget::createElement() const {
  return std::make_unique<StatefulElement>(Widget(shared_from_this()));
}

StatefulElement::StatefulElement(Widget widget) : ComponentElement(std::move(widget)) {}
StatefulElement::~StatefulElement() = default;

void StatefulElement::mount(Element* parent, RootView& root) {
  // Skips ComponentElement::mount, which would build before state_ exists. element_ is set before
  // initState, so the state can use its widget and context there.
  Element::mount(parent, root);
  state_ = static_cast<const StatefulWidget&>(*widget_).createState();
  state_->element_ = this;
  state_->initState();
  state_->didChangeDependencies();
  rebuild();
}

void StatefulElement::unmount() {
  if (child_) child_->unmount();
  child_.reset();
  // dispose still sees its element and widget. Afterwards setState marks nothing, and the
  // invalidated guard stops pending post-frame callbacks.
  state_->dispose();
  state_->element_ = nullptr;
  state_->guard_.invalidate();
  Element::unmount();
}

void StatefulElement::update(Widget newWidget) {
  // Keeps the old widget alive past Element::update, so the state can compare the two.
  Widget old = widget_;
  Element::update(std::move(newWidget));
  state_->didUpdateWidgetBase(*old);
  markNeedsBuild();
  rebuild();
}

// Sets a flag only; the state hears of it once in the next build, however many inherited widgets
// changed.
void StatefulElement::didChangeDependencies() { needsDependencies_ = true; }

Widget StatefulElement::buildChild() {
  if (needsDependencies_) {
    needsDependencies_ = false;
    state_->didChangeDependencies();
  }
  return state_->build(*this);
}

std::unique_ptr<Element> InheritedWidget::createElement() const {
  return std::make_unique<InheritedElement>(Widget(shared_from_this()));
}

void InheritedElement::mount(Element* parent, RootView& root) {
  Element::mount(parent, root);
  // The copy keeps this entry out of the parent's and siblings' maps, and replaces an outer entry
  // of the same type, so the nearest one wins. It must be in place before rebuild() mounts the
  // child, which picks it up.
  auto map = inherited_
                 ? std::make_shared<std::map<std::type_index, InheritedElement*>>(*inherited_)
                 : std::make_shared<std::map<std::type_index, InheritedElement*>>();
  (*map)[std::type_index(typeid(*widget_))] = this;
  inherited_ = std::move(map);
  rebuild();
}

void InheritedElement::unmount() {
  dependents_.clear();
  ComponentElement::unmount();
}

void InheritedElement::update(Widget newWidget) {
  Widget old = widget_;
  Element::update(std::move(newWidget));
  if (static_cast<const InheritedWidget&>(*widget_).updateShouldNotify(
          static_cast<const InheritedWidget&>(*old))) {
    // Iterates over a copy, so a change to dependents_ during the calls cannot break the loop.
    // Marking reaches dependents even where an equal child widget ends the descent.
    auto deps = dependents_;
    for (auto* d : deps) d->notifyDependencyChanged();
  }
  markNeedsBuild();
  rebuild();
}

Widget InheritedElement::buildChild() {
  return static_cast<const InheritedWidget&>(*widget_).child;
}

// Render elements.

std::unique_ptr<Element> RenderWidget::createElement() const {
  return std::make_unique<RenderElement>(Widget(shared_from_this()));
}

RenderElement::RenderElement(Widget widget) : Element(std::move(widget)) {}
RenderElement::~RenderElement() = default;

void RenderElement::visitChildren(const std::function<void(Element&)>& fn) const {
  for (auto& c : children_)
    if (c) fn(*c);
}

void RenderElement::mount(Element* parent, RootView& root) {
  Element::mount(parent, root);
  auto& w = static_cast<const RenderWidget&>(*widget_);
  render_ = w.createRender();
  render_->element = this;
  w.updateRender(*render_);
  rebuild();
}

void RenderElement::unmount() {
  for (auto& c : children_)
    if (c) c->unmount();
  children_.clear();
  Element::unmount();
}

void RenderElement::update(Widget newWidget) {
  Element::update(std::move(newWidget));
  static_cast<const RenderWidget&>(*widget_).updateRender(*render_);
  markNeedsBuild();
  rebuild();
}

void RenderElement::performRebuild() {
  updateChildren(children_, static_cast<const RenderWidget&>(*widget_).childWidgets());
}

// Component children contribute the nearest render object below them, and those without one are
// skipped. The links are raw pointers owned by elements, so they need refreshing after rebuilds
// that replace elements.
void RenderElement::syncRenderChildren() {
  render_->children.clear();
  for (auto& c : children_) {
    if (!c) continue;
    if (auto* r = c->renderObject()) {
      r->parent = render_.get();
      render_->children.push_back(r);
    }
  }
}

void syncRenderTree(Element& e) {
  if (auto* re = dynamic_cast<RenderElement*>(&e)) re->syncRenderChildren();
  e.visitChildren([](Element& c) { syncRenderTree(c); });
}

// State.

void StateBase::setState(const std::function<void()>& fn) {
  if (fn) fn();
  if (element_) element_->markNeedsBuild();
}

void StateBase::addPostFrameCallback(std::function<void()> fn) {
  if (!element_) return;
  auto alive = guard_.token();
  element_->root().addPostFrameCallback([alive, fn = std::move(fn)] {
    if (alive) fn();
  });
}

// Valid only between mount and unmount, while element_ is set.
const WidgetBase& StateBase::widgetBase() const { return *element_->widget(); }

Rect GlobalKey::currentRect() const {
  return slot_->element ? slot_->element->globalRect() : Rect{};
}

}  // namespace quelvo
