/*
 * Stores the strings end to end in one character array, string s running from its own offset to
 * that of s + 1. A string is built by reserving room, appending characters and closing, which
 * gives it a number and one reference. Deleting the last reference frees it, but space comes back
 * only from the top of the pool. Loading starts from an empty pool and makes its strings
 * permanent, so reference counting leaves them alone.
 */
#include "fontengine/string_pool.h"

#include "fontengine/errors.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/strings/pool.h"
#include "runtime/line_input.h"
#include "runtime/pool_file.h"

namespace vl {

StringPoolState string_pool;

void init_string_pool() {
  string_pool.pool_used = 0;
  string_pool.string_count = 0;
  string_pool.string_offsets[0] = 0;
  string_pool.initial_string_count = string_pool.initial_pool_used = 0;
  string_pool.max_string_count = string_pool.max_pool_used = 0;
}

namespace {

void note_maxima() {
  StringPoolState& s = string_pool;
  if (s.string_count > s.max_string_count) s.max_string_count = s.string_count;
  if (s.pool_used > s.max_pool_used) s.max_pool_used = s.pool_used;
}

}  // namespace

StrNumber close_string() {
  // The reported capacity leaves out the strings present after start-up.
  if (string_pool.string_count == STRING_LIMIT)
    stop_capacity(msg::CAP_STRINGS, STRING_LIMIT - string_pool.initial_string_count);
  string_pool.string_refs[string_pool.string_count] = 1;
  ++string_pool.string_count;
  // The end of the new string is also the start of the next, hence the one extra entry in the
  // offsets array.
  string_pool.string_offsets[string_pool.string_count] = string_pool.pool_used;
  note_maxima();
  return string_pool.string_count - 1;
}

void reserve_pool(int32_t n) {
  // Comparing n with the room left avoids a sum that could overflow. pool_append checks nothing,
  // so room must be reserved before appending.
  if (n > POOL_CAPACITY - string_pool.pool_used) {
    note_maxima();
    stop_capacity(msg::CAP_POOL, POOL_CAPACITY - string_pool.initial_pool_used);
  }
}

void drop_string(StrNumber s) {
  if (s < 256 || s >= string_pool.string_count) return;
  // A count of 0 marks a freed string whose characters must wait for those above it. If 300 is
  // already freed and 301 is the last, dropping 301 takes the string count from 302 to 300.
  string_pool.string_refs[s] = 0;
  if (s != string_pool.string_count - 1) return;
  // The last string goes, and with it every freed string just below it.
  do --string_pool.string_count;
  while (string_pool.string_count > 256 &&
         string_pool.string_refs[string_pool.string_count - 1] == 0);
  string_pool.pool_used = string_pool.string_offsets[string_pool.string_count];
}

void add_string_ref(StrNumber s) {
  // A count that climbs to 127 sticks there, so it cannot overflow and the string becomes
  // permanent.
  if (string_pool.string_refs[s] < STRING_PERMANENT) ++string_pool.string_refs[s];
}

void delete_string_ref(StrNumber s) {
  if (string_pool.string_refs[s] == STRING_PERMANENT) return;
  if (string_pool.string_refs[s] > 1) {
    --string_pool.string_refs[s];
  } else {
    drop_string(s);
  }
}

bool string_equals_buffer(StrNumber s, int32_t k) {
  // Only the length of s bounds the loop: "ab" matches a buffer holding "abc", so callers that
  // need equality compare lengths first.
  for (int32_t j = string_pool.string_offsets[s]; j < string_pool.string_offsets[s + 1]; ++j, ++k)
    if (string_pool.pool_chars[j] != runtime::input_buffer[k]) return false;
  return true;
}

int32_t compare_strings(StrNumber s, StrNumber t) {
  int32_t j = string_pool.string_offsets[s], k = string_pool.string_offsets[t];
  const int32_t j_end = string_pool.string_offsets[s + 1],
                k_end = string_pool.string_offsets[t + 1];
  for (; j < j_end && k < k_end; ++j, ++k)
    if (string_pool.pool_chars[j] != string_pool.pool_chars[k])
      return string_pool.pool_chars[j] - string_pool.pool_chars[k];
  // j and k have moved, so the lengths are taken from the starting offsets again.
  return (j_end - string_pool.string_offsets[s]) - (k_end - string_pool.string_offsets[t]);
}

StrNumber make_string(const char* text) {
  int32_t n = 0;
  while (text[n] != 0) ++n;
  reserve_pool(n);
  for (int32_t i = 0; i < n; ++i) pool_append(static_cast<uint8_t>(text[i]));
  return close_string();
}

namespace {

// The pool as the pool-file loader fills it: every loaded string is permanent.
class FontEnginePool final : public runtime::PoolBuilder {
 public:
  int32_t chars_used() const override { return string_pool.pool_used; }
  void append(uint8_t c) override { pool_append(c); }
  bool make_string() override {
    // Unlike close_string, a full table gives false here and leaves the response to the loader.
    if (string_pool.string_count == STRING_LIMIT) return false;
    string_pool.string_refs[string_pool.string_count] = STRING_PERMANENT;
    ++string_pool.string_count;
    string_pool.string_offsets[string_pool.string_count] = string_pool.pool_used;
    return true;
  }
};

}  // namespace

bool load_pool() {
  init_string_pool();
  FontEnginePool pool;
  runtime::make_character_strings(pool, [](int c) { return c >= 32 && c <= 126; });
  bool ok = runtime::read_pool_file(pool, POOL_CHECK_SUM);
  // The builder's make_string does not update the maxima, so they are taken once after loading.
  note_maxima();
  return ok;
}

}  // namespace vl

namespace vl {

std::string string_text(StrNumber s) {
  if (s < 0 || s >= string_pool.string_count) return std::string();
  return std::string(
      reinterpret_cast<const char*>(string_pool.pool_chars) + string_pool.string_offsets[s],
      static_cast<size_t>(string_length(s)));
}

}  // namespace vl
