// Stand-in bodies while the loops are being written.
#include "fontengine/loops.h"

namespace vl {

LoopsState loops;

void init_loops() { loops = LoopsState{}; }
void start_loop() {}
void next_loop_round() {}
void end_loop() {}
void exit_loop() {}

}  // namespace vl
