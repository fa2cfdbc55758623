#include "fontengine/string_pool.h"

#include "fontengine/errors.h"
#include "fontengine/strings/capacities.h"
#include "fontengine/strings/pool.h"
#include "runtime/line_input.h"
#include "runtime/pool_file.h"

namespace vl {

uint8_t pool_chars[POOL_CAPACITY];
int32_t string_offsets[STRING_LIMIT + 1];
uint8_t string_refs[STRING_LIMIT];
int32_t pool_used = 0;
int32_t string_count = 0;
int32_t initial_string_count = 0;
int32_t initial_pool_used = 0;
int32_t max_string_count = 0;
int32_t max_pool_used = 0;

void reset_string_pool() {
  pool_used = 0;
  string_count = 0;
  string_offsets[0] = 0;
}

namespace {

void note_maxima() {
  if (string_count > max_string_count) max_string_count = string_count;
  if (pool_used > max_pool_used) max_pool_used = pool_used;
}

}  // namespace

StrNumber close_string() {
  if (string_count == STRING_LIMIT)
    stop_capacity(msg::CAP_STRINGS, STRING_LIMIT - initial_string_count);
  string_refs[string_count] = 1;
  ++string_count;
  string_offsets[string_count] = pool_used;
  note_maxima();
  return string_count - 1;
}

void reserve_pool(int32_t n) {
  if (n > POOL_CAPACITY - pool_used) {
    note_maxima();
    stop_capacity(msg::CAP_POOL, POOL_CAPACITY - initial_pool_used);
  }
}

void drop_string(StrNumber s) {
  if (s < 256 || s >= string_count) return;
  string_refs[s] = 0;
  if (s != string_count - 1) return;
  // The last string goes, and with it every freed string just below it.
  do --string_count;
  while (string_count > 256 && string_refs[string_count - 1] == 0);
  pool_used = string_offsets[string_count];
}

void add_string_ref(StrNumber s) {
  if (string_refs[s] < STRING_PERMANENT) ++string_refs[s];
}

void delete_string_ref(StrNumber s) {
  if (string_refs[s] == STRING_PERMANENT) return;
  if (string_refs[s] > 1) {
    --string_refs[s];
  } else {
    drop_string(s);
  }
}

bool string_equals_buffer(StrNumber s, int32_t k) {
  for (int32_t j = string_offsets[s]; j < string_offsets[s + 1]; ++j, ++k)
    if (pool_chars[j] != runtime::input_buffer[k]) return false;
  return true;
}

int32_t compare_strings(StrNumber s, StrNumber t) {
  int32_t j = string_offsets[s], k = string_offsets[t];
  const int32_t j_end = string_offsets[s + 1], k_end = string_offsets[t + 1];
  for (; j < j_end && k < k_end; ++j, ++k)
    if (pool_chars[j] != pool_chars[k]) return pool_chars[j] - pool_chars[k];
  return (j_end - string_offsets[s]) - (k_end - string_offsets[t]);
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
  int32_t chars_used() const override { return pool_used; }
  void append(uint8_t c) override { pool_append(c); }
  bool make_string() override {
    if (string_count == STRING_LIMIT) return false;
    string_refs[string_count] = STRING_PERMANENT;
    ++string_count;
    string_offsets[string_count] = pool_used;
    return true;
  }
};

}  // namespace

bool load_pool() {
  reset_string_pool();
  FontEnginePool pool;
  runtime::make_character_strings(pool, [](int c) { return c >= 32 && c <= 126; });
  bool ok = runtime::read_pool_file(pool, POOL_CHECK_SUM);
  note_maxima();
  return ok;
}

}  // namespace vl

namespace vl {

std::string string_text(StrNumber s) {
  if (s < 0 || s >= string_count) return std::string();
  return std::string(reinterpret_cast<const char*>(pool_chars) + string_offsets[s],
                     static_cast<size_t>(string_length(s)));
}

}  // namespace vl
