// Stand-in bodies while the conditionals are being written.
#include "fontengine/conditionals.h"

namespace vl {

ConditionalsState conditionals;

void init_conditionals() { conditionals = ConditionalsState{}; }
void begin_conditional() {}
void skip_conditional_text() {}
void handle_end_or_else() {}
void pop_condition() {}

}  // namespace vl
