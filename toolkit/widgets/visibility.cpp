#include "widgets/visibility.h"

#include <algorithm>

#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/render.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"

namespace quelvo {
namespace {

Rect intersect(Rect a, Rect b) {
  double l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  double r = std::min(a.x + a.width, b.x + b.width), btm = std::min(a.y + a.height, b.y + b.height);
  return {l, t, std::max(0.0, r - l), std::max(0.0, btm - t)};
}

bool empty(Rect r) { return r.width <= 0 || r.height <= 0; }

// Ancestors that clip what they show to their own box.
bool clips(const Element& e) {
  const auto& w = e.widget();
  if (auto* s = w.as<StackWidget>()) return s->o.clip;
  if (auto* d = w.as<DecoratedBoxWidget>()) return d->clip;
  if (w.as<LazyViewportWidget>()) return true;
  return w->typeName() == "ScrollRender";  // the scroll view's viewport
}

bool routesCurrent(const Element& e) {
  // The route around e, and the routes around each enclosing navigator.
  for (const Element* at = &e; at;) {
    Route* r = routeAround(*at);
    if (!r) return true;
    if (!r->isCurrent()) return false;
    NavigatorState* nav = r->navigator();
    if (!nav || !nav->mounted()) return false;
    at = nav->context().parent();
  }
  return true;
}

}  // namespace

VisibilityFacts visibilityFacts(const Element* e) {
  VisibilityFacts f;
  if (!e || !e->mounted()) return f;
  f.mounted = true;
  f.routeCurrent = routesCurrent(*e);
  RenderBox* box = e->renderObject();
  f.rect = box ? box->globalRect() : Rect{};
  f.nonZeroSize = box && box->size.width > 0 && box->size.height > 0;
  Size window = e->root().media().size;
  Rect win{0, 0, window.width, window.height};
  // Only the part inside the window can be clipped away; the rest is withinWindow's concern.
  Rect shown = intersect(f.rect, win);
  bool offWindow = empty(shown);
  f.notHidden = true;
  for (const Element* a = e->parent(); a; a = a->parent()) {
    const auto& w = a->widget();
    if (auto* v = w.as<VisibilityWidget>(); v && !v->o.visible) f.notHidden = false;
    if (auto* o = w.as<OpacityWidget>(); o && o->opacity <= 0) f.notHidden = false;
    if (clips(*a))
      if (RenderBox* rb = a->renderObject()) shown = intersect(shown, rb->globalRect());
  }
  if (f.nonZeroSize && !offWindow && empty(shown)) f.notHidden = false;
  // A zero-sized element is within when its origin is.
  f.withinWindow = f.nonZeroSize ? !empty(intersect(f.rect, win))
                                 : f.rect.x >= 0 && f.rect.y >= 0 && f.rect.x <= win.width &&
                                       f.rect.y <= win.height;
  return f;
}

VisibilityFacts visibilityFacts(const GlobalKey& key) {
  return visibilityFacts(key.currentElement());
}

}  // namespace quelvo
