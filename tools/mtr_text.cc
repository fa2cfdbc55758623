// The metric text compiler and decompiler of mtrtool (see the header).
#include "tools/mtr_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/mtr_format.h"

namespace mtrtext {
namespace {

namespace mtr = runtime::mtr;

// Entry j names parameter j + 1. to_text and the param statement both rely on this order.
constexpr const char* PARAM_NAMES[] = {"slant", "space", "stretch", "shrink", "xheight", "quad", "extraspace"};
// The order of these names fixes the table number t used throughout: 0 widths, 1 heights, 2
// depths, 3 italics. DIM_FIELDS, DIM_LIMITS, dim_index and Font::dims must keep the same order.
constexpr const char* DIM_NAMES[] = {"widths", "heights", "depths", "italics"};
constexpr const char* DIM_FIELDS[] = {"width", "height", "depth", "italic"};
// The highest parameter number that the size words could count.
constexpr int MAX_PARAM_NUMBER = static_cast<int>(mtr::SIZE_FIELD_LIMIT) - 1;
constexpr int DIM_LIMITS[] = {mtr::MAX_WIDTHS, mtr::MAX_HEIGHTS, mtr::MAX_DEPTHS, mtr::MAX_ITALICS};

// The whole file, table by table.
struct Font {
  // The initial values are what a text that leaves out the statements gets: check sum 0, a design
  // size of 10 and the empty character range 1..0.
  uint32_t checksum = 0;
  int32_t design = 10 * mtr::FIX_ONE;
  std::vector<uint32_t> header_extra;
  int32_t low = 1, high = 0;
  std::vector<uint32_t> info;  // low..high
  std::array<std::vector<int32_t>, 4> dims;
  // Steps and recipes are kept as packed words, in file order, because character words and goto
  // steps refer to them by position.
  std::vector<uint32_t> steps;
  std::vector<int32_t> kerns;
  std::vector<uint32_t> recipes;
  std::vector<int32_t> params;
};

struct Failure {
  std::string message;
};

// ---- Numbers ----------------------------------------------------------------------------------

// A decimal number of points as a fix word, rounded to the nearest (halves away from zero).
std::optional<int32_t> parse_fix(const std::string& t) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  int64_t whole = 0;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    whole = whole * 10 + (t[i++] - '0');
    // Leading zeros count too, so "000001" is refused. The limits of 5 whole and 12 fraction
    // digits bound the numbers that the arithmetic below works on.
    if (++digits > 5) return std::nullopt;
  }
  uint64_t frac = 0, scale = 1;
  if (i < t.size() && t[i] == '.') {
    ++i;
    size_t k = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      if (++k > 12) return std::nullopt;
      frac = frac * 10 + static_cast<uint64_t>(t[i++] - '0');
      scale *= 10;
    }
    digits += k;
  }
  // At least one digit is needed, on either side of the point: "5." and ".5" are read, while "."
  // and "-" are refused.
  if (i != t.size() || digits == 0) return std::nullopt;
  // Adding scale before dividing by 2 * scale adds one half to the quotient, so the division
  // rounds to the nearest. The sign is applied only afterwards, which makes -0.5 the exact
  // opposite of 0.5.
  const int64_t magnitude =
      whole * mtr::FIX_ONE + static_cast<int64_t>((frac * mtr::FIX_ONE * 2 + scale) / (2 * scale));
  const int64_t v = negative ? -magnitude : magnitude;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

// The shortest decimal that parse_fix turns back into v.
std::string format_fix(int32_t v) {
  // Widened before negating, since INT32_MIN has no positive counterpart in 32 bits.
  const int64_t magnitude = v < 0 ? -int64_t{v} : int64_t{v};
  const int64_t whole = magnitude >> mtr::FIX_FRACTION_BITS;
  const uint64_t frac = static_cast<uint64_t>(magnitude & (mtr::FIX_ONE - 1));
  std::string out = v < 0 ? "-" : "";
  out += std::to_string(whole);
  if (frac == 0) return out;
  uint64_t scale = 1;
  // Tries one digit, then two, and so on. Each time d is the fraction rounded to k digits, and it
  // is accepted only if the rounding formula of parse_fix leads back to frac. A change to the
  // rounding there must be made here as well.
  for (int k = 1; k <= 7; ++k) {
    scale *= 10;
    const uint64_t d = (frac * scale * 2 + mtr::FIX_ONE) / (2 * mtr::FIX_ONE);
    // d can round up to scale itself, which would need a carry into the whole part; such a d is
    // passed over and a longer fraction is tried.
    if (d < scale && (d * mtr::FIX_ONE * 2 + scale) / (2 * scale) == frac) {
      std::string digits = std::to_string(d);
      // Zeros on the left restore the places that to_string drops: d = 25 at k = 3 is written
      // ".025".
      return out + "." + std::string(static_cast<size_t>(k) - digits.size(), '0') + digits;
    }
  }
  return out;  // not reached: seven digits always suffice
}

std::string format_char(int c) {
  // Code 65 is written 'A'. A space goes out as 32, because the reader splits lines at white space
  // and would break a quoted one in two.
  if (c > 32 && c < 127 && c != '\'' && c != '\\') return std::string("'") + static_cast<char>(c) + "'";
  return std::to_string(c);
}

std::string format_hex(uint32_t w) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(w));
  return text;
}

// ---- Bytes ------------------------------------------------------------------------------------

mtr::Sizes sizes_of(const Font& f) {
  mtr::Sizes s{};
  s[mtr::SIZE_HEADER_WORDS] = static_cast<int32_t>(mtr::HEADER_MIN_WORDS + f.header_extra.size());
  s[mtr::SIZE_LOW_CHAR] = f.low;
  s[mtr::SIZE_HIGH_CHAR] = f.high;
  // Relies on the size fields of the four dimension tables being neighbours, in the order of t.
  for (int t = 0; t < 4; ++t) s[mtr::SIZE_WIDTHS + t] = static_cast<int32_t>(f.dims[t].size());
  s[mtr::SIZE_LIG_KERN] = static_cast<int32_t>(f.steps.size());
  s[mtr::SIZE_KERNS] = static_cast<int32_t>(f.kerns.size());
  s[mtr::SIZE_EXTENSIBLES] = static_cast<int32_t>(f.recipes.size());
  s[mtr::SIZE_PARAMS] = static_cast<int32_t>(f.params.size());
  // Comes last because the total is worked out from the fields filled in above.
  s[mtr::SIZE_TOTAL_WORDS] = mtr::implied_total_words(s);
  return s;
}

std::vector<uint8_t> to_bytes(const Font& f) {
  // The sizes are tested before anything is written, as each must fit the two bytes it gets below.
  const mtr::Sizes s = sizes_of(f);
  for (int32_t v : s)
    if (v < 0 || v >= static_cast<int32_t>(mtr::SIZE_FIELD_LIMIT)) throw Failure{"the font is too large for the size words"};
  std::vector<uint8_t> out;
  auto word = [&](uint32_t w) {
    for (uint8_t b : mtr::word_of(w)) out.push_back(b);
  };
  for (int32_t v : s) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  // From here on the tables follow one another without any marks between them. from_bytes cuts
  // them apart by the size words alone, so both functions must keep the same order.
  word(f.checksum);
  word(static_cast<uint32_t>(f.design));
  for (uint32_t w : f.header_extra) word(w);
  for (uint32_t w : f.info) word(w);
  for (const auto& table : f.dims)
    for (int32_t v : table) word(static_cast<uint32_t>(v));
  for (uint32_t w : f.steps) word(w);
  for (int32_t v : f.kerns) word(static_cast<uint32_t>(v));
  for (uint32_t w : f.recipes) word(w);
  for (int32_t v : f.params) word(static_cast<uint32_t>(v));
  return out;
}

Font from_bytes(const std::vector<uint8_t>& b) {
  if (b.size() < 4 * mtr::SIZE_WORDS) throw Failure{"the file is shorter than its size words"};
  mtr::Sizes s{};
  for (int j = 0; j < mtr::SIZE_FIELDS; ++j) {
    // A high byte of 128 already means 128 * 256 = 32768.
    if (b[2 * j] > 127) throw Failure{"size word " + std::to_string(j) + " is 32768 or more"};
    s[j] = b[2 * j] * 256 + b[2 * j + 1];
  }
  const int32_t low = s[mtr::SIZE_LOW_CHAR], high = s[mtr::SIZE_HIGH_CHAR];
  // low may be one more than high, which stands for a font without characters, such as 1..0.
  if (low > high + 1 || high > mtr::MAX_CODE) throw Failure{"the character range is impossible"};
  if (s[mtr::SIZE_HEADER_WORDS] < mtr::HEADER_MIN_WORDS) throw Failure{"the header has fewer than two words"};
  if (s[mtr::SIZE_TOTAL_WORDS] != mtr::implied_total_words(s))
    throw Failure{"the length word does not match the table sizes"};
  // Only a file that is too short is refused; bytes after the stated length are left unread.
  if (b.size() < 4 * static_cast<size_t>(s[mtr::SIZE_TOTAL_WORDS]))
    throw Failure{"the file is shorter than its length word says"};
  size_t k = mtr::SIZE_WORDS;
  // Reads the next word with no bounds check of its own. It relies on the checks above: the length
  // agrees with the table sizes, and the file is at least that long.
  auto word = [&]() {
    const mtr::Word w{b[4 * k], b[4 * k + 1], b[4 * k + 2], b[4 * k + 3]};
    ++k;
    return mtr::value_of(w);
  };
  auto fix = [&]() { return mtr::fix_word_value(mtr::word_of(word())); };
  Font f;
  f.low = low;
  f.high = high;
  f.checksum = word();
  f.design = fix();
  for (int32_t j = mtr::HEADER_MIN_WORDS; j < s[mtr::SIZE_HEADER_WORDS]; ++j) f.header_extra.push_back(word());
  for (int32_t c = low; c <= high; ++c) f.info.push_back(word());
  for (int t = 0; t < 4; ++t)
    for (int32_t j = 0; j < s[mtr::SIZE_WIDTHS + t]; ++j) f.dims[t].push_back(fix());
  for (int32_t j = 0; j < s[mtr::SIZE_LIG_KERN]; ++j) f.steps.push_back(word());
  for (int32_t j = 0; j < s[mtr::SIZE_KERNS]; ++j) f.kerns.push_back(fix());
  for (int32_t j = 0; j < s[mtr::SIZE_EXTENSIBLES]; ++j) f.recipes.push_back(word());
  for (int32_t j = 0; j < s[mtr::SIZE_PARAMS]; ++j) f.params.push_back(fix());
  return f;
}

// ---- Tables built from the values used ------------------------------------------------------

std::vector<int32_t> built_table(const std::vector<int32_t>& used, bool zero_first) {
  // Keeps one copy of each value, in the order of first use, after a leading 0 if asked for. Used
  // values 5, 0, 3, 5 give 0, 5, 3 with zero_first and 5, 0, 3 without. to_text compares against
  // this result and finish rebuilds tables with it, so the order is part of the text format.
  std::vector<int32_t> table;
  if (zero_first) table.push_back(0);
  for (int32_t v : used)
    if ((!zero_first || v != 0) && std::find(table.begin(), table.end(), v) == table.end()) table.push_back(v);
  return table;
}

int dim_index(const mtr::CharInfo& ci, int t) {
  return t == 0 ? ci.width_index : t == 1 ? ci.height_index : t == 2 ? ci.depth_index : ci.italic_index;
}

// The skip is tested first because a step with a skip above SKIP_STOP is a goto, whose other bytes
// hold a target and not a kern.
bool is_kern_step(const mtr::LigKernStep& st) { return st.skip <= mtr::SKIP_STOP && mtr::is_kern(st); }

// ---- Text out ---------------------------------------------------------------------------------

std::string to_text(const Font& f) {
  std::ostringstream out;
  out << "checksum " << format_hex(f.checksum) << "\n";
  out << "designsize " << format_fix(f.design) << "\n";
  for (uint32_t w : f.header_extra) out << "header " << format_hex(w) << "\n";

  std::vector<int> codes;  // the characters written: those whose info word is not zero
  for (int32_t c = f.low; c <= f.high; ++c)
    if (f.info[static_cast<size_t>(c - f.low)] != 0) codes.push_back(c);
  // This is the range that finish would derive from the char lines alone, with 1..0 when there are
  // none. A range line is needed only when the font's own range differs, for instance when it
  // begins with codes whose info word is zero.
  const int32_t low = codes.empty() ? 1 : codes.front(), high = codes.empty() ? 0 : codes.back();
  if (low != f.low || high != f.high) out << "range " << f.low << " " << f.high << "\n";

  // A table is written out unless building it from the values used gives it back.
  std::array<bool, 4> explicit_dim{};
  for (int t = 0; t < 4; ++t) {
    std::vector<int32_t> used;
    for (int c : codes) {
      const int idx = dim_index(mtr::unpack_char_info(mtr::word_of(f.info[static_cast<size_t>(c - f.low)])), t);
      // An index beyond the end of its table has no amount to print, so the table is written out
      // and the index itself is shown.
      if (idx >= static_cast<int>(f.dims[t].size())) explicit_dim[t] = true;
      else used.push_back(f.dims[t][static_cast<size_t>(idx)]);
    }
    // Values are gathered in rising code order, just as finish does after sorting. A table with an
    // unused entry, a repeated value or another order fails the comparison and is written out.
    if (explicit_dim[t] || built_table(used, true) != f.dims[t]) {
      explicit_dim[t] = true;
      out << DIM_NAMES[t];
      for (int32_t v : f.dims[t]) out << " " << format_fix(v);
      out << "\n";
    }
  }
  bool explicit_kerns = false;
  {
    // The same test for the kerns, gathered in step order and without a leading zero.
    std::vector<int32_t> used;
    for (uint32_t w : f.steps) {
      const mtr::LigKernStep st = mtr::unpack_step(mtr::word_of(w));
      if (!is_kern_step(st)) continue;
      const int32_t idx = mtr::kern_index(st);
      if (idx >= static_cast<int32_t>(f.kerns.size())) explicit_kerns = true;
      else used.push_back(f.kerns[static_cast<size_t>(idx)]);
    }
    if (explicit_kerns || built_table(used, false) != f.kerns) {
      explicit_kerns = true;
      out << "kerns";
      for (int32_t v : f.kerns) out << " " << format_fix(v);
      out << "\n";
    }
  }
  for (size_t n = 0; n < f.params.size(); ++n) {
    out << "param " << (n < 7 ? PARAM_NAMES[n] : std::to_string(n + 1)) << " " << format_fix(f.params[n]) << "\n";
  }
  for (int c : codes) {
    const mtr::CharInfo ci = mtr::unpack_char_info(mtr::word_of(f.info[static_cast<size_t>(c - f.low)]));
    out << "char " << format_char(c);
    for (int t = 0; t < 4; ++t) {
      const int idx = dim_index(ci, t);
      // A width is printed even at index 0, since the reader insists on one. The other fields are
      // left out at index 0, which is what the reader assumes for a missing field.
      if (t > 0 && idx == 0) continue;
      out << " " << DIM_FIELDS[t] << " ";
      if (explicit_dim[t]) out << "#" << idx;
      else out << format_fix(f.dims[t][static_cast<size_t>(idx)]);
    }
    if (ci.tag == mtr::TAG_LIGKERN) out << " lig " << int{ci.tag_arg};
    else if (ci.tag == mtr::TAG_CHAIN) out << " chain " << format_char(ci.tag_arg);
    else if (ci.tag == mtr::TAG_EXTENSIBLE) out << " ext " << int{ci.tag_arg};
    else if (ci.tag_arg != 0) out << " arg " << int{ci.tag_arg};
    out << "\n";
  }
  for (uint32_t w : f.steps) {
    const mtr::LigKernStep st = mtr::unpack_step(mtr::word_of(w));
    out << "step " << int{st.skip} << " " << format_char(st.next_char);
    if (st.skip > mtr::SKIP_STOP) {
      out << " goto " << mtr::step_target(st);
    } else if (mtr::is_kern(st)) {
      const int32_t idx = mtr::kern_index(st);
      out << " kern ";
      // With an explicit table the index is printed rather than the amount, as equal amounts in
      // the table could not be told apart.
      if (explicit_kerns) out << "#" << idx;
      else out << format_fix(f.kerns[static_cast<size_t>(idx)]);
    } else {
      out << " lig " << int{st.op} << " " << format_char(st.remainder);
    }
    out << "\n";
  }
  for (uint32_t w : f.recipes) {
    const mtr::ExtRecipe e = mtr::unpack_recipe(mtr::word_of(w));
    out << "ext " << format_char(e.top) << " " << format_char(e.middle) << " " << format_char(e.bottom) << " "
        << format_char(e.repeat) << "\n";
  }
  return out.str();
}

// ---- Text in ----------------------------------------------------------------------------------

// A value as written: an amount or, with an explicit table, an index.
// A field left out is index 0, which is zero in a table built from the values used.
struct Ref {
  bool is_index = true;
  int32_t v = 0;
};

// Holds a char statement as read. Amounts become table indices only in finish, because the tables
// depend on all the characters; line is kept for messages given then.
struct CharLine {
  int code = 0;
  std::array<Ref, 4> dims;
  mtr::Tag tag = mtr::TAG_NONE;
  int arg = 0;
  int line = 0;
};

// Holds a step statement as read. kind tells which fields count: op and ch for LIG, kern for KERN,
// target for GOTO.
struct StepLine {
  int skip = 0, next = 0;
  enum { LIG, KERN, GOTO } kind = LIG;
  int op = 0, ch = 0;
  int32_t target = 0;
  Ref kern;
  int line = 0;
};

// Reads the text in two phases. statement takes one line at a time, storing simple values straight
// in font_ and setting characters, steps and explicit tables aside. finish then builds the tables
// and packs the words, so a table may stand after the lines that use it.
class TextReader {
 public:
  explicit TextReader(const std::string& text) : text_(text) {}

  Font read() {
    std::istringstream in(text_);
    std::string raw;
    while (std::getline(in, raw)) {
      // Blank lines and comments are counted as well, so the number in a message is that of the
      // line in the text.
      ++line_;
      std::istringstream words(raw);
      tokens_.clear();
      for (std::string t; words >> t;) tokens_.push_back(t);
      at_ = 0;
      // A comment is recognised only by the first word of a line; further on, '#' begins a table
      // index.
      if (tokens_.empty() || tokens_[0][0] == '#') continue;
      statement();
    }
    return finish();
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { throw Failure{"line " + std::to_string(line_) + ": " + what}; }
  bool more() const { return at_ < tokens_.size(); }
  std::string next(const char* what) {
    if (!more()) fail(std::string("missing ") + what);
    return tokens_[at_++];
  }
  void done() const {
    if (more()) fail("unexpected '" + tokens_[at_] + "'");
  }
  // Whether a number read from t ended at its end: a byte that is no digit, even a null one,
  // spoils the word.
  static bool ends_at(const std::string& t, const char* end) { return !t.empty() && end == t.c_str() + t.size(); }
  int64_t integer(const char* what, int64_t lo, int64_t hi) {
    const std::string t = next(what);
    char* end = nullptr;
    // Decimal, or hexadecimal after 0x; a leading zero is only a zero, never octal.
    const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    const long long v = std::strtoll(t.c_str(), &end, hex ? 16 : 10);
    // A number too large for long long comes back from strtoll as the largest or smallest value,
    // which the range test refuses wherever lo and hi are narrower, as they are in the calls here.
    if (!ends_at(t, end) || v < lo || v > hi) fail(std::string("bad ") + what + " '" + t + "'");
    return v;
  }
  int character() {
    const std::string t = next("character");
    // Quotes tell a character from a code: '5' is code 53 and a bare 5 is code 5. Going through
    // unsigned char keeps bytes above 127 from turning negative.
    if (t.size() == 3 && t[0] == '\'' && t[2] == '\'') return static_cast<unsigned char>(t[1]);
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (!ends_at(t, end) || v < 0 || v > 255) fail("bad character '" + t + "'");
    return static_cast<int>(v);
  }
  int32_t amount() {
    const std::string t = next("amount");
    const auto v = parse_fix(t);
    if (!v) fail("bad amount '" + t + "'");
    return *v;
  }
  Ref ref(int limit) {
    const std::string t = next("amount");
    if (t[0] == '#') {
      char* end = nullptr;
      const long v = std::strtol(t.c_str() + 1, &end, 10);
      // The size test catches a lone "#": strtol finds no digits and stops at once, which is also
      // the end of the word, so ends_at would accept it.
      if (t.size() == 1 || !ends_at(t, end) || v < 0 || v >= limit) fail("bad index '" + t + "'");
      return {true, static_cast<int32_t>(v)};
    }
    const auto v = parse_fix(t);
    if (!v) fail("bad amount '" + t + "'");
    return {false, *v};
  }

  void statement() {
    const std::string key = next("keyword");
    if (key == "checksum") {
      font_.checksum = static_cast<uint32_t>(integer("check sum", 0, UINT32_MAX));
    } else if (key == "designsize") {
      font_.design = amount();
    } else if (key == "header") {
      font_.header_extra.push_back(static_cast<uint32_t>(integer("header word", 0, UINT32_MAX)));
    } else if (key == "range") {
      const int lo = static_cast<int>(integer("low character", 0, 256));
      const int hi = static_cast<int>(integer("high character", 0, 255));
      // A low character one above the high one is let through and gives an empty range, as in
      // "range 1 0".
      if (lo > hi + 1) fail("the range is impossible");
      range_ = {lo, hi};
    } else if (key == "kerns" || std::find(std::begin(DIM_NAMES), std::end(DIM_NAMES), key) != std::end(DIM_NAMES)) {
      // The table may be empty; a line with only the keyword still marks it as explicit, which
      // differs from leaving the line out.
      std::vector<int32_t> table;
      while (more()) table.push_back(amount());
      if (key == "kerns") explicit_kerns_ = table;
      else explicit_dims_[std::find(std::begin(DIM_NAMES), std::end(DIM_NAMES), key) - std::begin(DIM_NAMES)] = table;
    } else if (key == "param") {
      const std::string name = next("parameter");
      size_t n = 0;
      for (size_t j = 0; j < 7; ++j)
        if (name == PARAM_NAMES[j]) n = j + 1;
      // n counts from 1, and 0 means that no name matched. A number is then tried, so "param 1"
      // and "param slant" set the same entry.
      if (n == 0) {
        char* end = nullptr;
        const long v = std::strtol(name.c_str(), &end, 10);
        if (!ends_at(name, end) || v < 1 || v > MAX_PARAM_NUMBER) fail("bad parameter '" + name + "'");
        n = static_cast<size_t>(v);
      }
      // Numbers may come in any order. Setting parameter 9 first makes the list nine long, with
      // zeros in the places not yet given.
      if (font_.params.size() < n) font_.params.resize(n);
      font_.params[n - 1] = amount();
    } else if (key == "char") {
      CharLine c;
      c.line = line_;
      c.code = character();
      for (const auto& l : chars_)
        if (l.code == c.code) fail("character " + std::to_string(c.code) + " is given twice");
      bool width_seen = false;
      while (more()) {
        const std::string field = next("field");
        const auto at = std::find(std::begin(DIM_FIELDS), std::end(DIM_FIELDS), field);
        if (at != std::end(DIM_FIELDS)) {
          const auto t = at - std::begin(DIM_FIELDS);
          c.dims[t] = ref(DIM_LIMITS[t]);
          width_seen |= t == 0;
        } else if (field == "lig") {
          c.tag = mtr::TAG_LIGKERN;
          c.arg = static_cast<int>(integer("step", 0, 255));
        } else if (field == "chain") {
          c.tag = mtr::TAG_CHAIN;
          c.arg = character();
        } else if (field == "ext") {
          c.tag = mtr::TAG_EXTENSIBLE;
          c.arg = static_cast<int>(integer("recipe", 0, 255));
        } else if (field == "arg") {
          c.tag = mtr::TAG_NONE;
          c.arg = static_cast<int>(integer("byte", 0, 255));
        } else {
          fail("unknown field '" + field + "'");
        }
      }
      if (!width_seen) fail("a character needs a width");
      chars_.push_back(c);
    } else if (key == "step") {
      StepLine s;
      s.line = line_;
      s.skip = static_cast<int>(integer("skip", 0, 255));
      s.next = character();
      const std::string action = next("action");
      if (action == "lig") {
        s.kind = StepLine::LIG;
        s.op = static_cast<int>(integer("ligature op", 0, 127));
        s.ch = character();
      } else if (action == "kern") {
        s.kind = StepLine::KERN;
        s.kern = ref(32768);
      } else if (action == "goto") {
        s.kind = StepLine::GOTO;
        s.target = static_cast<int32_t>(integer("step", 0, 65535));
      } else {
        fail("unknown action '" + action + "'");
      }
      // Both sides must agree, because the skip byte alone tells a goto from the other steps once
      // the step is packed.
      if ((s.kind == StepLine::GOTO) != (s.skip > mtr::SKIP_STOP)) fail("goto goes with a skip above 128, and only it");
      steps_.push_back(s);
    } else if (key == "ext") {
      mtr::ExtRecipe e;
      e.top = static_cast<uint8_t>(character());
      e.middle = static_cast<uint8_t>(character());
      e.bottom = static_cast<uint8_t>(character());
      e.repeat = static_cast<uint8_t>(character());
      font_.recipes.push_back(mtr::value_of(mtr::pack_recipe(e)));
    } else {
      fail("unknown keyword '" + key + "'");
    }
    done();
  }

  // The index of a value in its table.
  int resolve(const Ref& r, const std::vector<int32_t>& table, int line, const char* what) const {
    // An index is returned as written, even one beyond the end of the table, because to_text can
    // print such indices. An amount gives the first matching entry.
    if (r.is_index) return r.v;
    const auto at = std::find(table.begin(), table.end(), r.v);
    if (at == table.end())
      throw Failure{"line " + std::to_string(line) + ": the " + what + " " + format_fix(r.v) + " is not in its table"};
    return static_cast<int>(at - table.begin());
  }

  Font finish() {
    // The order by code gives the lowest and highest character at the two ends, and it fixes the
    // order in which the tables are built.
    std::sort(chars_.begin(), chars_.end(), [](const CharLine& a, const CharLine& b) { return a.code < b.code; });
    if (range_) {
      font_.low = range_->first;
      font_.high = range_->second;
    } else if (!chars_.empty()) {
      font_.low = chars_.front().code;
      font_.high = chars_.back().code;
    }
    for (int t = 0; t < 4; ++t) {
      if (explicit_dims_[t]) {
        font_.dims[t] = *explicit_dims_[t];
        continue;
      }
      std::vector<int32_t> used;
      for (const CharLine& c : chars_) {
        // Index 0 is let through since it is also what a field left out looks like, and entry 0 of
        // a built table is zero. Any other index would point into a table whose order the text
        // does not show.
        if (c.dims[t].is_index && c.dims[t].v != 0)
          throw Failure{"line " + std::to_string(c.line) + ": an index needs an explicit table"};
        used.push_back(c.dims[t].is_index ? 0 : c.dims[t].v);
      }
      font_.dims[t] = built_table(used, true);
      if (static_cast<int>(font_.dims[t].size()) > DIM_LIMITS[t])
        throw Failure{std::string("more different ") + DIM_NAMES[t] + " than a font can hold"};
    }
    // Codes in the range without a char line keep the word 0, which to_text takes as no character.
    font_.info.assign(static_cast<size_t>(font_.high - font_.low + 1), 0);
    for (const CharLine& c : chars_) {
      // Can only happen with a range statement, as a range taken from the characters covers them
      // all.
      if (c.code < font_.low || c.code > font_.high)
        throw Failure{"line " + std::to_string(c.line) + ": the character lies outside the range"};
      mtr::CharInfo ci;
      const int idx[4] = {resolve(c.dims[0], font_.dims[0], c.line, "width"),
                          resolve(c.dims[1], font_.dims[1], c.line, "height"),
                          resolve(c.dims[2], font_.dims[2], c.line, "depth"),
                          resolve(c.dims[3], font_.dims[3], c.line, "italic correction")};
      // Guards the narrowing below. An explicit table may be longer than its limit, and an amount
      // found far down in it would give an index too large for its field.
      for (int t = 0; t < 4; ++t)
        if (idx[t] >= DIM_LIMITS[t]) throw Failure{"line " + std::to_string(c.line) + ": too many " + DIM_NAMES[t]};
      ci.width_index = static_cast<uint8_t>(idx[0]);
      ci.height_index = static_cast<uint8_t>(idx[1]);
      ci.depth_index = static_cast<uint8_t>(idx[2]);
      ci.italic_index = static_cast<uint8_t>(idx[3]);
      ci.tag = c.tag;
      ci.tag_arg = static_cast<uint8_t>(c.arg);
      font_.info[static_cast<size_t>(c.code - font_.low)] = mtr::value_of(mtr::pack_char_info(ci));
    }
    if (explicit_kerns_) {
      font_.kerns = *explicit_kerns_;
    } else {
      std::vector<int32_t> used;
      for (const StepLine& s : steps_) {
        if (s.kind != StepLine::KERN) continue;
        // Even index 0 is refused here: a kern table has no fixed zero at its head, and a kern
        // step must state its value.
        if (s.kern.is_index) throw Failure{"line " + std::to_string(s.line) + ": an index needs an explicit table"};
        used.push_back(s.kern.v);
      }
      font_.kerns = built_table(used, false);
    }
    for (const StepLine& s : steps_) {
      mtr::LigKernStep st;
      st.skip = static_cast<uint8_t>(s.skip);
      st.next_char = static_cast<uint8_t>(s.next);
      if (s.kind == StepLine::GOTO) {
        // The target is split over two bytes: step 300 gives op 1 and remainder 44.
        st.op = static_cast<uint8_t>(s.target / 256);
        st.remainder = static_cast<uint8_t>(s.target % 256);
      } else if (s.kind == StepLine::KERN) {
        st = mtr::kern_step(st.skip, st.next_char, resolve(s.kern, font_.kerns, s.line, "kern"));
      } else {
        st.op = static_cast<uint8_t>(s.op);
        st.remainder = static_cast<uint8_t>(s.ch);
      }
      font_.steps.push_back(mtr::value_of(mtr::pack_step(st)));
    }
    return font_;
  }

  const std::string& text_;
  std::vector<std::string> tokens_;
  size_t at_ = 0;
  int line_ = 0;
  Font font_;
  std::optional<std::pair<int, int>> range_;
  std::array<std::optional<std::vector<int32_t>>, 4> explicit_dims_;
  std::optional<std::vector<int32_t>> explicit_kerns_;
  std::vector<CharLine> chars_;
  std::vector<StepLine> steps_;
};

}  // namespace

// The message is empty on success; on failure the bytes are empty and the message says what was
// wrong, with the line number where a single line is to blame.
Compiled compile(const std::string& text) {
  try {
    return {to_bytes(TextReader(text).read()), ""};
  } catch (const Failure& f) {
    return {{}, f.message};
  }
}

// Runs the other way under the same convention: either the text or a message, with the other left
// empty.
Decompiled decompile(const std::vector<uint8_t>& bytes) {
  try {
    return {to_text(from_bytes(bytes)), ""};
  } catch (const Failure& f) {
    return {"", f.message};
  }
}

}  // namespace mtrtext
