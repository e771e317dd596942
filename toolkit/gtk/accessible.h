#pragma once
// Accessibility through ATK (bridged to AT-SPI by at-spi2-atk): the drawing area's accessible
// lists the semantics nodes of the tree it paints (widgets/semantics.h), one AtkObject each, with
// role, name, description, states, extents, the press action and, for texts, fields and live
// regions, the text interface. After a frame the objects are brought up to date and the changes
// sent as ATK events (children, names, states, focus, text of live regions).
#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _AtkObject AtkObject;

namespace quelvo {

class RootView;

// A GtkDrawingArea whose accessible shows the semantics nodes (see AccessibilityBridge).
GtkWidget* newAccessibleDrawingArea();

class AccessibilityBridge {
 public:
  // area must come from newAccessibleDrawingArea(); both outlive the bridge.
  AccessibilityBridge(GtkWidget* area, RootView& view);
  ~AccessibilityBridge();
  AccessibilityBridge(const AccessibilityBridge&) = delete;
  AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

  // A frame ran: once anyone has read the accessible tree, it is refreshed from an idle callback
  // when the frame may have changed the semantics (RootView::semanticsRevision).
  void treeChanged();
  // Brings the objects up to date now, sending the change events.
  void refresh();
  // The drawing area's accessible.
  AtkObject* root() const;
  // The object of the node with id, or null.
  AtkObject* objectFor(uint64_t id) const;
  // How many times the objects were brought up to date.
  size_t refreshCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quelvo
