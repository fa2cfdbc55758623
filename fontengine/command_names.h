// The printed names of commands: the spelling of the built-in that carries a command and
// modifier, or a bracketed description for the commands no built-in spells.
#pragma once
#include <cstdint>

namespace vl {

void put_command(int cmd, int32_t mod);

// Traces a command as "{name}" on a line of its own (the transcript, and the terminal when
// tracing online).
void trace_command(int cmd, int32_t mod);

}  // namespace vl
