/*
 * Rebuilds the label and description relations between toggles and the texts among their direct
 * children. updateRelations first strips the kinds in kOwned from every object, then compares each
 * toggle's text children with its label and description and adds each match in both directions.
 */
#include "gtk/accessible_relations.h"

#include <atk/atk.h>

namespace quelvo {
namespace {

const AtkRelationType kOwned[] = {ATK_RELATION_LABELLED_BY, ATK_RELATION_DESCRIBED_BY,
                                  ATK_RELATION_LABEL_FOR, ATK_RELATION_DESCRIPTION_FOR};

bool toggle(SemanticsRole r) {
  return r == SemanticsRole::switchButton || r == SemanticsRole::checkBox ||
         r == SemanticsRole::radioButton || r == SemanticsRole::toggleButton;
}

void clearRelations(AtkObject* obj) {
  AtkRelationSet* set = atk_object_ref_relation_set(obj);
  if (set == nullptr) return;
  // Other relation kinds stay untouched; the inner loop repeats until the lookup finds none of
  // this kind.
  for (AtkRelationType type : kOwned)
    while (AtkRelation* r = atk_relation_set_get_relation_by_type(set, type))
      atk_relation_set_remove(set, r);
  g_object_unref(set);
}

}  // namespace

void updateRelations(const std::map<uint64_t, AtkObject*>& objects,
                     const std::function<RelationSource(AtkObject*)>& sourceOf) {
  // All are cleared first: a text's label-for comes from its control, not from itself.
  for (const auto& [id, obj] : objects) clearRelations(obj);
  for (const auto& [id, obj] : objects) {
    const RelationSource s = sourceOf(obj);
    if (!s.data || !s.children || !toggle(s.data->role)) continue;
    for (AtkObject* child : *s.children) {
      const SemanticsData* c = sourceOf(child).data;
      // An empty text would otherwise match a toggle whose label or description is empty.
      if (!c || c->role != SemanticsRole::text || c->label.empty()) continue;
      // The label is tested first, so a text equal to both counts as the label only.
      if (c->label == s.data->label) {
        atk_object_add_relationship(obj, ATK_RELATION_LABELLED_BY, child);
        atk_object_add_relationship(child, ATK_RELATION_LABEL_FOR, obj);
      } else if (c->label == s.data->description) {
        atk_object_add_relationship(obj, ATK_RELATION_DESCRIBED_BY, child);
        atk_object_add_relationship(child, ATK_RELATION_DESCRIPTION_FOR, obj);
      }
    }
  }
}

}  // namespace quelvo
