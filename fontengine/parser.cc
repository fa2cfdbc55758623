#include "fontengine/parser.h"

#include <cassert>

#include "fontengine/errors.h"
#include "fontengine/strings/parser.h"

namespace vl {

ParserState parser;

void init_parser() { parser = ParserState{}; }

void enter_nesting() {
  if (parser.nesting_depth >= MAX_NESTING_DEPTH) stop_capacity(msg::CAP_NESTING, MAX_NESTING_DEPTH);
  ++parser.nesting_depth;
}

// Stand-ins until the tokenizer and the value layer they read through exist.
void parse_primary() { assert(false && "the parser needs the tokenizer and the value layer"); }
void parse_secondary() { parse_primary(); }
void parse_tertiary() { parse_secondary(); }
void parse_expression() { parse_tertiary(); }
void parse_suffix() { assert(false && "the parser needs the tokenizer and the value layer"); }
void parse_boolean() { parse_expression(); }

}  // namespace vl
