#pragma once
// The inbox's topic chips: one horizontal row of the five filters, each with its unread badge.
#include <cstdint>
#include <functional>

#include "services/announcements/inbox_entry.h"
#include "widgets/element.h"

namespace quelvo {

struct InboxChipFiltersOptions {
  InboxFilter selected = InboxFilter::all;
  std::function<int64_t(InboxFilter)> count;
  std::function<void(InboxFilter)> onSelect;
};

Widget InboxChipFilters(InboxChipFiltersOptions options);

// "inbox-filter-<name>".
std::string inboxFilterKey(InboxFilter filter);

}  // namespace quelvo
