#pragma once
// Shared between the accessible node types: the node classes and what a node currently shows.
#include <atk/atk.h>
#include <glib-object.h>

#include "widgets/semantics.h"

extern "C" {
GType quelvo_text_node_get_type();
}

namespace quelvo {

// A text field's node: the text interface plus editable text, whose edits reach the field.
GType editableTextNodeType();
// The semantics a node shows now; null once its bridge is gone.
const SemanticsData* nodeSemantics(gpointer node);

}  // namespace quelvo
