// The diagnostic display: the bracket around tracing output and the display of an entry of the
// table of equivalents. The functions here stand in until the box and list displays exist:
// tracing goes to the current target, and an entry shows as its name or its number.
#pragma once
#include <cstdint>

namespace zav {

// Opens and closes a diagnostic; blank_line asks for an empty line after it. Standing in, they
// leave the target as it is.
void begin_diagnostic();
void end_diagnostic(bool blank_line);

// Shows entry p of the table of equivalents. Standing in: a control sequence or active
// character by its plain name, any other entry as "#" and its number.
void show_entry(int32_t p);

}  // namespace zav
