#include "typesetter/page_builder.h"

namespace zav {

PageBuilderState page_builder;

void init_page_builder() {
  // The page's list head and the insertion ring's head are set up with the word memory.
  page_builder = PageBuilderState{};
}

}  // namespace zav
