// ATK's editable-text interface for text fields: screen readers and automation tools set, insert,
// delete, copy, cut and paste through the field's own editing, so its formatters apply.
#include <atk/atk.h>

#include <string>

#include "gtk/accessible_nodes.h"

namespace quelvo {
namespace {

// Turns each ATK editing call into a SemanticsTextEdit and hands it to the field's onTextEdit
// handler. The interface functions all go through edit, which silently drops the request when the
// node has no semantics, no handler or is no longer alive. editableInit puts them into the
// interface table, and editableTextNodeType registers the type that carries it.
void edit(AtkEditableText* t, SemanticsTextEdit e) {
  const SemanticsData* d = nodeSemantics(t);
  if (d && d->onTextEdit && d->alive) d->onTextEdit(e);
}

// Clamps a negative ATK offset to 0; a bare cast of -3 would give a huge size_t.
size_t offset(gint v) { return v < 0 ? 0 : static_cast<size_t>(v); }

void setTextContents(AtkEditableText* t, const gchar* text) {
  edit(t, {.kind = SemanticsTextEdit::Kind::setText, .text = text ? text : ""});
}
void insertText(AtkEditableText* t, const gchar* text, gint length, gint* position) {
  if (!text || !position) return;
  // ATK gives length in bytes, negative for a null-terminated string, but position in characters:
  // inserting "né" (3 bytes) at 4 moves position to 6.
  std::string s = length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
  edit(t, {.kind = SemanticsTextEdit::Kind::insert, .text = s, .start = offset(*position)});
  *position += static_cast<gint>(g_utf8_strlen(s.c_str(), -1));
}
void deleteText(AtkEditableText* t, gint start, gint end) {
  edit(t, {.kind = SemanticsTextEdit::Kind::remove, .start = offset(start), .end = offset(end)});
}
void copyText(AtkEditableText* t, gint start, gint end) {
  edit(t, {.kind = SemanticsTextEdit::Kind::copy, .start = offset(start), .end = offset(end)});
}
void cutText(AtkEditableText* t, gint start, gint end) {
  edit(t, {.kind = SemanticsTextEdit::Kind::cut, .start = offset(start), .end = offset(end)});
}
void pasteText(AtkEditableText* t, gint position) {
  edit(t, {.kind = SemanticsTextEdit::Kind::paste, .start = offset(position)});
}

void editableInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkEditableTextIface*>(iface);
  i->set_text_contents = setTextContents;
  i->insert_text = insertText;
  i->delete_text = deleteText;
  i->copy_text = copyText;
  i->cut_text = cutText;
  i->paste_text = pasteText;
}

}  // namespace

// The static initialiser registers the type on the first call only, as GLib refuses a second type
// of the same name.
GType editableTextNodeType() {
  static GType type = [] {
    GTypeQuery q;
    // The subtype adds no fields, so it takes over the parent's class and instance sizes; GLib
    // rejects smaller ones.
    g_type_query(quelvo_text_node_get_type(), &q);
    GType t = g_type_register_static_simple(quelvo_text_node_get_type(), "QuelvoEditableTextNode",
                                            q.class_size, nullptr, q.instance_size, nullptr,
                                            GTypeFlags(0));
    const GInterfaceInfo info{editableInit, nullptr, nullptr};
    g_type_add_interface_static(t, ATK_TYPE_EDITABLE_TEXT, &info);
    return t;
  }();
  return type;
}

}  // namespace quelvo
