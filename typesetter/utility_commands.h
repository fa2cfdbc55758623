// The utility commands: messages, show commands, case change, read streams, and the extension
// commands (opening, writing and closing write streams, device texts, the language switch) with
// the carrying out of their list items.
#pragma once
#include <cstdint>

#include "typesetter/memory.h"

namespace zav {

struct UtilityState {
  bool long_help_seen = false;  // the error-message command gave its long help once
  bool write_refused[16] = {};  // the stream's name was refused: its text goes to the transcript
};
extern UtilityState utility;

void init_utility();

// The extension commands by the current modifier (EXTENSION_...).
void make_extension_item();
// Carries out an open, write or close item now (the immediate form, and shipping later).
void carry_out_extension(Pointer p);
// Writes the expanded text of write item p to its stream.
void write_out(Pointer p);
// A language item when the current list's language differs from the language parameter.
void sync_language();

void emit_message();     // the message and error-message commands
void convert_case();     // lower- and upper-casing a text
void show_command();     // the show commands, by the current modifier
void read_stream_command();  // opening and closing read streams

// Closes the write streams at the end of the run; false when one could not be finished.
bool close_write_streams();

}  // namespace zav
