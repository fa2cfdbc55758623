/*
 * Builds numbered strings in one shared character array. Characters are appended at the free end
 * and closing records where they stop, so the string under construction is whatever lies past the
 * last offset. Callers reserve room first, because appending does not check for it. Loading
 * empties the pool and refills it through an adapter that the pool-file reader drives.
 */
#include "typesetter/string_pool.h"

#include "runtime/code_tables.h"
#include "runtime/line_input.h"
#include "runtime/pool_file.h"
#include "typesetter/errors.h"
#include "typesetter/strings/capacities.h"
#include "typesetter/strings/pool.h"
#include "typesetter/print.h"

namespace zav {

StringPoolState string_pool;

void init_string_pool() {
  string_pool.used = 0;
  string_pool.count = 0;
  string_pool.offsets[0] = 0;
  string_pool.initial_string_count = 0;
  string_pool.initial_pool_used = 0;
}

StrNumber close_string() {
  // offsets has STRING_LIMIT + 1 entries, so the increment below may reach STRING_LIMIT but must
  // not pass it.
  if (string_pool.count == STRING_LIMIT)
    stop_capacity(msg::CAP_NUMBER_OF_STRINGS, STRING_LIMIT - string_pool.initial_string_count);
  ++string_pool.count;
  string_pool.offsets[string_pool.count] = string_pool.used;
  return string_pool.count - 1;
}

void reserve_pool(int32_t n) {
  if (n > POOL_CAPACITY - string_pool.used)
    stop_capacity(msg::CAP_POOL_SIZE, POOL_CAPACITY - string_pool.initial_pool_used);
}

// Needs at least one closed string. With offsets 0, 3, 7 and count 2, count becomes 1 and used 3;
// characters of an unclosed string are lost too.
void drop_string() {
  --string_pool.count;
  string_pool.used = string_pool.offsets[string_pool.count];
}

// Compares only as many buffer characters as s has: a longer word in the buffer that begins with s
// also matches, and so does an empty s.
bool string_equals_buffer(StrNumber s, int32_t k) {
  for (int32_t j = string_pool.offsets[s]; j < string_pool.offsets[s + 1]; ++j, ++k)
    if (string_pool.chars[j] != runtime::input_buffer[k]) return false;
  return true;
}

bool strings_equal(StrNumber s, StrNumber t) {
  if (string_length(s) != string_length(t)) return false;
  for (int32_t a = string_pool.offsets[s], b = string_pool.offsets[t];
       a < string_pool.offsets[s + 1]; ++a, ++b)
    if (string_pool.chars[a] != string_pool.chars[b]) return false;
  return true;
}

StrNumber make_string(std::string_view text) {
  reserve_pool(static_cast<int32_t>(text.size()));
  for (char c : text) pool_append(static_cast<uint8_t>(c));
  return close_string();
}

namespace {

// The pool as the pool-file loader fills it.
class TypesetterPool final : public runtime::PoolBuilder {
 public:
  int32_t chars_used() const override { return string_pool.used; }
  void append(uint8_t c) override { pool_append(c); }
  bool make_string() override {
    if (string_pool.count == STRING_LIMIT) return false;
    ++string_pool.count;
    string_pool.offsets[string_pool.count] = string_pool.used;
    return true;
  }
};

}  // namespace

// The code page comes first because the printable test reads output_code. The character strings go
// into the still empty pool, so their numbers start at 0.
bool load_pool() {
  init_string_pool();
  if (!runtime::load_code_page()) return false;
  TypesetterPool pool;
  // A code is printable unless the code-page file took its printable form away.
  runtime::make_character_strings(
      pool, [](int c) { return runtime::output_code[c] != '?' || c == '?'; });
  return runtime::read_pool_file(pool, POOL_CHECK_SUM);
}

}  // namespace zav
