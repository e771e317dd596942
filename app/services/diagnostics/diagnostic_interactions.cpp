/*
 * Wraps a child widget and reports pointer presses and key presses to ClientDiagnostics without
 * consuming them. A press on a recognisable control is recorded with the control's kind; other
 * presses only raise a counter. DiagnosticTapTarget finds that kind by walking the render entries
 * under the pointer or along the focus chain, and it answers with a general word such as "button",
 * not with the control's text.
 */
#include "services/diagnostics/diagnostic_interactions.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "foundation/notifier.h"
#include "services/my_api/client_diagnostics.h"
#include "widgets/focus.h"
#include "widgets/listener.h"
#include "widgets/render.h"
#include "widgets/root_view.h"

namespace quelvo {
namespace {

class DiagnosticInteractionsState;

class DiagnosticInteractionsWidget
    : public StatefulOf<DiagnosticInteractionsWidget, DiagnosticInteractionsState> {
 public:
  Widget child;
  std::string typeName() const override { return "DiagnosticInteractions"; }
};

constexpr const char* kInteractionKeyboard = "keyboard";

void recordDiagnosticInteraction(const std::string& kind, const char* action,
                                 const std::string& control) {
  ClientDiagnostics::recordInteraction(
      ClientDiagnostics::Props{{"kind", kind}, {"action", action}, {"control", control}});
}

bool diagnosticActivationKey(const std::string& key) {
  return key == "Enter" || key == "Select" || key == " ";
}

class DiagnosticInteractionsState : public State<DiagnosticInteractionsWidget> {
 public:
  void initState() override {
    // The observer captures `this`, so dispose has to drop the subscription before the state goes
    // away.
    keys_ = context().root().addKeyObserver([this](const KeyEvent& e) { _key(e); });
  }
  void dispose() override { keys_.reset(); }

  Widget build(BuildContext&) override {
    return Listener({.onPointerDown = [this](const PointerEvent& e) { _pointerDown(e); },
                     .onPointerCancel =
                         [](const PointerEvent& e) {
                           ClientDiagnostics::countInteraction(pointerKindName(e.kind),
                                                               "pointer_cancel");
                         },
                     .child = widget().child});
  }

 private:
  void _pointerDown(const PointerEvent& e) {
    if (!mounted()) return;
    const Rect origin = context().globalRect();
    const std::string kind = pointerKindName(e.kind);
    // The event's position is relative to this widget while the hit test works from the root, so
    // the origin is added: a press at (5, 5) in a widget at (10, 20) is looked up at (15, 25).
    const auto control =
        DiagnosticTapTarget::at(context().root(), Offset{origin.x, origin.y} + e.position);
    if (control) {
      recordDiagnosticInteraction(kind, "tap", *control);
    } else {
      ClientDiagnostics::countInteraction(kind, "pointer_down");
    }
  }

  // Observes only: the key goes on to its normal handling whatever happens here.
  void _key(const KeyEvent& e) {
    // Releases, auto-repeats and synthesized events are left out, so holding a key down counts
    // once.
    if (!e.down || e.repeat || e.synthesized || !mounted()) return;
    RootView& view = context().root();
    const bool activation = diagnosticActivationKey(e.key);
    const bool typing = DiagnosticTapTarget::focusedIsTextInput(view);
    std::optional<std::string> control;
    // In a text field Enter and space belong to the typing, so no control is looked up and the
    // press is counted as "input" below.
    if (activation && !typing) control = DiagnosticTapTarget::focused(view);
    if (control) {
      recordDiagnosticInteraction(kInteractionKeyboard, "activation", *control);
      return;
    }
    const char* action = "input";
    if (diagnosticNavigationKeys().contains(e.key)) {
      action = "navigation";
    } else if (activation && !typing) {
      action = "activation";
    }
    // Only the class of the key is passed on, not which key it was.
    ClientDiagnostics::countInteraction(kInteractionKeyboard, action);
  }

  Subscription keys_;
};

}  // namespace

const std::set<std::string>& diagnosticNavigationKeys() {
  static const std::set<std::string> keys = {"ArrowUp",    "ArrowDown", "ArrowLeft",
                                             "ArrowRight", "Tab",       "Escape"};
  return keys;
}

Widget DiagnosticInteractions(Widget child) {
  auto w = std::make_shared<DiagnosticInteractionsWidget>();
  w->child = std::move(child);
  return w;
}

// Walks from the front and keeps the first role found, but returns it early only once some entry
// has offered a tap, be it the same entry or another. A bare tap area followed by a checkable
// entry gives "toggle"; a bare tap area alone gives "tappable".
std::optional<std::string> DiagnosticTapTarget::fromPath(const std::vector<HitPathEntry>& path) {
  std::optional<std::string> role;
  bool tapOffered = false;
  // Entries beyond kDiagnosticPathMax are not looked at, which bounds the work per press.
  const size_t n = std::min(path.size(), kDiagnosticPathMax);
  for (size_t i = 0; i < n; ++i) {
    const HitPathEntry& e = path[i];
    // A text field ends the walk at once, but a role found before it wins.
    if (e.textEditing) return role ? role : std::optional<std::string>("text_field");
    if (e.tap || e.longPress) tapOffered = true;
    // A bare tappable area offers a tap but names no control.
    if (!role && !e.bareTapArea) {
      if (e.role == SemanticsRole::button) {
        role = "button";
      } else if (e.checked.has_value()) {
        role = "toggle";
      }
    }
    if (role && tapOffered) return role;
  }
  // The walk ended without a tap being offered; the role is still the better answer than none.
  if (role) return role;
  if (tapOffered) return std::string("tappable");
  return std::nullopt;
}

std::optional<std::string> DiagnosticTapTarget::at(RootView& view, Offset at) {
  try {
    // A hit test that throws gives "no control", so the press is still counted and the error stays
    // out of the pointer handling.
    return fromPath(hitPathAt(view, at));
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> DiagnosticTapTarget::focused(RootView& view) {
  try {
    auto chain = focusedRenderChain(view);
    if (chain.empty()) return std::nullopt;
    return fromPath(chain);
  } catch (...) {
    return std::nullopt;
  }
}

bool DiagnosticTapTarget::focusedIsTextInput(RootView& view) {
  try {
    // Searches the whole chain, without the length cap of fromPath, so a text field far along it
    // still counts as typing.
    for (const auto& e : focusedRenderChain(view))
      if (e.textEditing) return true;
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace quelvo
