// Assignments: the prefixes, definitions of every kind, registers and their arithmetic,
// parameters, code tables, font identifiers and interaction modes, and the token that the
// after-assignment command saves.
#pragma once
#include <cstdint>

namespace zav {

// The largest line count a paragraph may record (it shares a word with other fields).
constexpr int32_t PARAGRAPH_LINES_LIMIT = 16777212;

struct AssignmentsState {
  int32_t deferred_token = 0;  // the token saved by the after-assignment command; 0 = none
};
extern AssignmentsState assignments;

void init_assignments();

// Reads the control sequence an assignment defines into token_entry; a character or a frozen
// name is refused and the untypable name stands in for it.
void read_definable_name();
// One assignment of the current command (codes CMD_TOKEN_REGISTER .. CMD_INTERACTION_MODE, or a
// prefix), then the deferred token is put back.
void perform_assignment();
// Assignments as long as they come, skipping blanks and do-nothing commands; the first other
// token is left current. Box assignments are refused meanwhile.
void run_assignments();
// The register, advance, multiply and divide commands; `prefixes` are the prefix bits.
void arith_on_register(int prefixes);

}  // namespace zav
