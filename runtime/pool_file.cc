#include "runtime/pool_file.h"

#include <cstdio>
#include <optional>
#include <string>

#include "pathsearch/path_search.h"
#include "runtime/code_tables.h"
#include "runtime/engine_traits.h"

namespace runtime {

namespace {

// Prints "! <pool name><rest>" as the loader's failure line.
bool fail(std::FILE* file, const char* rest) {
  std::printf("! %s%s\n", engine->pool_display_name, rest);
  if (file != nullptr) std::fclose(file);
  return false;
}

int translated(int byte) {
  if (byte == EOF) return EOF;
  return engine->translates ? input_code[byte] : byte;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

void make_character_strings(PoolBuilder& pool, bool (*printable)(int c)) {
  static const char hex[] = "0123456789abcdef";
  for (int c = 0; c < 256; ++c) {
    if (printable(c)) {
      pool.append(static_cast<uint8_t>(c));
    } else {
      pool.append('^');
      pool.append('^');
      if (c < 64) {
        pool.append(static_cast<uint8_t>(c + 64));
      } else if (c < 128) {
        pool.append(static_cast<uint8_t>(c - 64));
      } else {
        pool.append(static_cast<uint8_t>(hex[c / 16]));
        pool.append(static_cast<uint8_t>(hex[c % 16]));
      }
    }
    pool.make_string();
  }
}

bool read_pool_file(PoolBuilder& pool, int32_t check_sum) {
  std::optional<std::string> path = pathsearch::find_file(engine->pool_file_name, engine->pool_kind);
  std::FILE* file = path ? std::fopen(path->c_str(), "rb") : nullptr;
  if (file == nullptr) {
    std::printf("! I can't read %s.\n", engine->pool_display_name);
    return false;
  }
  return read_pool_lines(file, pool, check_sum);
}

bool read_pool_lines(std::FILE* file, PoolBuilder& pool, int32_t check_sum) {
  // A pool that lost or shortened lines may still end in the right check sum: its strings are
  // counted and its text hashed, and both must be the build's.
  int32_t strings_read = 0;
  uint32_t text_hash = POOL_TEXT_HASH_START;
  for (;;) {
    int c1 = std::getc(file);
    if (c1 == EOF) return fail(file, " has no check sum.");
    int c2 = std::getc(file);
    if (c1 == '*') {
      // The check sum: c2 is its first digit; nine digits in all.
      int32_t value = 0;
      int c = translated(c2);
      for (int k = 0; k < 9; ++k) {
        if (k > 0) c = translated(std::getc(file));
        if (!is_digit(c)) return fail(file, " check sum doesn't have nine digits.");
        value = value * 10 + (c - '0');
      }
      if (value != check_sum || strings_read != engine->pool_string_count ||
          text_hash != engine->pool_text_hash)
        return fail(file, " doesn't match; grivel me again.");
      std::fclose(file);
      return true;
    }
    // End of file is tested before any translation: it is never a digit.
    int d1 = translated(c1), d2 = translated(c2);
    if (!is_digit(d1) || !is_digit(d2)) return fail(file, " line doesn't begin with two digits.");
    int length = (d1 - '0') * 10 + (d2 - '0');
    text_hash = pool_text_hash_step(pool_text_hash_step(text_hash, static_cast<uint8_t>(c1)),
                                    static_cast<uint8_t>(c2));
    if (pool.chars_used() + length + engine->pool_reserve > engine->pool_capacity) {
      std::puts("! You have to increase POOLSIZE.");
      std::fclose(file);
      return false;
    }
    for (int k = 0; k < length; ++k) {
      int c = std::getc(file);
      if (c == '\n' || c == EOF) {
        if (c == '\n') std::ungetc(c, file);
        text_hash = pool_text_hash_step(text_hash, '\n');
        pool.append(' ');
      } else {
        text_hash = pool_text_hash_step(text_hash, static_cast<uint8_t>(c));
        pool.append(static_cast<uint8_t>(translated(c)));
      }
    }
    text_hash = pool_text_hash_step(text_hash, '\n');
    ++strings_read;
    int c;
    do c = std::getc(file);
    while (c != '\n' && c != EOF);
    if (!pool.make_string()) {
      // Checked here, before any pool string could be needed to report it.
      std::printf("! %s holds more strings than there is room for.\n", engine->pool_display_name);
      std::fclose(file);
      return false;
    }
  }
}

}  // namespace runtime
