#pragma once
// The relations between accessible objects: a toggle whose row's texts stay as its children
// (widgets/semantics.h keeps those that show its name or description) is labelled by and described
// by them, and they are the label and description for it.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "widgets/semantics.h"

typedef struct _AtkObject AtkObject;

namespace quelvo {

struct RelationSource {
  const SemanticsData* data = nullptr;
  const std::vector<AtkObject*>* children = nullptr;
};

// Replaces the relations of every object in objects (by node id) with those its node shows.
void updateRelations(const std::map<uint64_t, AtkObject*>& objects,
                     const std::function<RelationSource(AtkObject*)>& sourceOf);

}  // namespace quelvo
