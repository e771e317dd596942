#pragma once
// Every module's pages in the one registry: a new module adds its install call here.
namespace quelvo {

class PageRegistry;

void installPages(PageRegistry& pages);

}  // namespace quelvo
