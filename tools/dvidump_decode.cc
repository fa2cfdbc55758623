/*
 * Reads the bytes of a DVI file in one forward pass, checking the structure as it goes, and either
 * lists the commands as text or reports what it meets to a PageVisitor. Both entry points build a
 * Decoder and run it: the preamble first, then pages and font definitions up to post, then the
 * postamble and the padding. Commands inside a page update one current position, which push saves
 * and pop restores. A font must be defined before it is selected, and its widths, when the loader
 * finds them, let h follow the characters. The first fault ends the pass.
 */
#include "tools/dvidump_decode.h"

#include <map>
#include <string>

namespace dvidump {

namespace {

// The whole state that push saves. h_known is part of it, so a pop can make h known again after a
// character without a width has lost it.
struct Position {
  int64_t h = 0, v = 0, w = 0, x = 0, y = 0, z = 0;
  bool h_known = true;
};

// One object serves for one pass: the read position, the fonts and the text are not reset. The
// bytes are held by reference and must outlive it, while the loader is copied.
class Decoder {
 public:
  Decoder(const std::vector<uint8_t>& bytes, const WidthLoader& widths, PageVisitor* visitor)
      : b_(bytes), loader_(widths), visitor_(visitor), text_(visitor == nullptr) {}

  // After a fault the lines made so far are still returned, so a listing stops just before the
  // command that failed.
  Decoded run() {
    Decoded d;
    if (!decode_all()) {
      d.fault = fault_;
      d.text = out_;
      return d;
    }
    d.ok = true;
    d.text = out_;
    return d;
  }

 private:
  // Returns false so that a caller can end with return fail(...). Only the first reason is kept,
  // and at_ places it at the start of the command rather than at the byte being read.
  bool fail(const std::string& why) {
    if (fault_.empty()) fault_ = "byte " + std::to_string(at_) + ": " + why;
    return false;
  }
  bool need(size_t n) {
    if (pos_ + n > b_.size()) return fail("the file ends inside a command");
    return true;
  }
  // Big-endian: the bytes 1 and 2 give 258. The length is checked before the loop, so value is
  // left alone when the file is too short.
  bool u(int n, uint32_t& value) {
    if (!need(static_cast<size_t>(n))) return false;
    value = 0;
    for (int k = 0; k < n; ++k) value = (value << 8) | b_[pos_++];
    return true;
  }
  bool s(int n, int32_t& value) {
    uint32_t raw;
    if (!u(n, raw)) return false;
    // Extends the sign of a short number: the single byte 255 has bit 7 set and becomes
    // 0xFFFFFFFF, which is -1. Four bytes fill the word already, and a shift by 32 would be
    // undefined.
    if (n < 4 && (raw & (1u << (8 * n - 1)))) raw |= ~((1u << (8 * n)) - 1);
    value = static_cast<int32_t>(raw);
    return true;
  }
  // Callers that run once per character or movement test text_ first, so that a visit makes
  // no strings.
  void line(const std::string& text, bool with_position) {
    if (!text_) return;
    out_ += std::to_string(at_) + ": " + text;
    if (with_position) {
      out_ += "  h=" + (p_.h_known ? std::to_string(p_.h) : std::string("?"));
      out_ += " v=" + std::to_string(p_.v);
    }
    out_ += '\n';
  }
  // A string of the file as it is printed between quotes: a control character or a backslash
  // is written as \xNN, so that no string can break the line or pass for another command.
  static std::string shown(const std::string& raw) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : raw) {
      const auto b = static_cast<unsigned char>(c);
      // Tested as unsigned, since a plain char may be negative from 128 up; those bytes pass
      // unchanged. A newline becomes \x0A and a backslash \x5C.
      if (b < 32 || b == 127 || b == '\\') {
        text += "\\x";
        text += HEX[b >> 4];
        text += HEX[b & 15];
      } else {
        text += c;
      }
    }
    return text;
  }
  bool string_of(uint32_t n, std::string& text) {
    if (!need(n)) return false;
    text.assign(b_.begin() + static_cast<long>(pos_), b_.begin() + static_cast<long>(pos_ + n));
    pos_ += n;
    return true;
  }
  // Serves both between and inside pages and in the postamble, with opposite rules: before post a
  // number must be new, after it the number must be known already. The visitor and the loader are
  // called only for the first kind.
  bool font_def(int n) {
    uint32_t k, check, a, l;
    int32_t size, design;
    if (!u(n, k) || !u(4, check) || !s(4, size) || !s(4, design) || !u(1, a) || !u(1, l))
      return false;
    std::string area, name;
    if (!string_of(a, area) || !string_of(l, name)) return false;
    if (in_post_) {
      if (!fonts_.count(k)) return fail("the postamble defines a font the pages never did");
    } else if (fonts_.count(k)) {
      return fail("font " + std::to_string(k) + " is defined twice");
    }
    if (!in_post_) {
      if (visitor_ != nullptr) visitor_->font_defined(FontDefinition{k, check, size, design, area, name});
      std::array<int32_t, 256> w;
      // w has no initial value, so it is stored only when the loader reports success. A font
      // without an entry here can still be selected, but its characters make h unknown.
      if (loader_ && loader_(area + name, size, w)) widths_[k] = w;
    }
    fonts_[k] = true;
    line("fnt_def" + std::to_string(n) + " " + std::to_string(k) + " check=" +
             std::to_string(check) + " size=" + std::to_string(size) + " design=" +
             std::to_string(design) + " \"" + shown(area + name) + "\"",
         false);
    return true;
  }
  bool select_font(uint32_t k, const std::string& name) {
    if (!fonts_.count(k)) return fail("font " + std::to_string(k) + " is used before its definition");
    font_ = static_cast<int64_t>(k);
    const auto f = widths_.find(k);
    // The pointer stays good when later definitions add fonts, because inserting into a std::map
    // does not move its elements.
    font_widths_ = f == widths_.end() ? nullptr : &f->second;
    line(name, false);
    return true;
  }

  bool page_command(int op) {
    if (op < 128) {
      // The visitor gets the position where the character stands, before the advance; the text
      // line below shows the position after it. The font is -1 if none has been selected.
      if (visitor_ != nullptr) visitor_->character(font_, static_cast<uint32_t>(op), p_.h, p_.v, p_.h_known);
      advance_by_char(static_cast<uint32_t>(op));
      if (text_) line("set_char " + std::to_string(op), true);
      return true;
    }
    if (op >= 171 && op <= 234)
      return select_font(static_cast<uint32_t>(op - 171), text_ ? "fnt_num_" + std::to_string(op - 171) : std::string());
    uint32_t k;
    int32_t a, b;
    switch (op) {
      case 128: case 129: case 130: case 131:
      case 133: case 134: case 135: case 136: {
        // The number of bytes in the code: 128 to 131 give 1 to 4, and so do 133 to 136.
        const int n = op < 133 ? op - 127 : op - 132;
        if (!u(n, k)) return false;
        if (visitor_ != nullptr) visitor_->character(font_, k, p_.h, p_.v, p_.h_known);
        if (op < 133) advance_by_char(k);
        if (text_) line(std::string(op < 133 ? "set" : "put") + std::to_string(n) + " " + std::to_string(k), true);
        return true;
      }
      case 132: case 137:
        if (!s(4, a) || !s(4, b)) return false;
        if (visitor_ != nullptr) visitor_->rule(p_.h, p_.v, a, b, p_.h_known);
        // Only set_rule moves, by the rule's width. An unknown h stays unknown until a pop brings
        // back a known one or a new page starts.
        if (op == 132 && p_.h_known) p_.h += b;
        if (text_)
          line(std::string(op == 132 ? "set_rule" : "put_rule") + " height=" + std::to_string(a) + " width=" +
                   std::to_string(b), true);
        return true;
      case 138: line("nop", false); return true;
      case 139: return fail("bop inside a page");
      case 140:
        // This check also means that the next page starts with an empty stack, so bop has nothing
        // to clear.
        if (!stack_.empty()) return fail("eop with pushes not popped");
        in_page_ = false;
        if (visitor_ != nullptr) visitor_->page_ended();
        line("eop", false);
        return true;
      case 141:
        stack_.push_back(p_);
        if (text_) line("push", true);
        return true;
      case 142:
        if (stack_.empty()) return fail("pop without push");
        p_ = stack_.back();
        stack_.pop_back();
        if (text_) line("pop", true);
        return true;
      default: break;
    }
    if (op >= 143 && op <= 170) return movement(op);
    if (op >= 235 && op <= 238) {
      if (!u(op - 234, k)) return false;
      return select_font(k, text_ ? "fnt" + std::to_string(op - 234) + " " + std::to_string(k) : std::string());
    }
    if (op >= 239 && op <= 242) {
      if (!u(op - 238, k)) return false;
      std::string text;
      if (!string_of(k, text)) return false;
      line("xxx" + std::to_string(op - 238) + " " + std::to_string(k) + " \"" + shown(text) + "\"", true);
      return true;
    }
    if (op >= 243 && op <= 246) return font_def(op - 242);
    return fail("command " + std::to_string(op) + " cannot occur inside a page");
  }

  // n is the number of bytes that follow. For w, x, y and z, n = 0 repeats the amount last stored:
  // 150 is w3, which reads three bytes into w and moves by them, and 147 is w0, which moves by w
  // again.
  bool movement(int op) {
    // right 143..146, w 147..151, x 152..156, down 157..160, y 161..165, z 166..170
    static const char* names[] = {"right", "w", "x", "down", "y", "z"};
    int family, n;
    if (op <= 146) { family = 0; n = op - 142; }
    else if (op <= 151) { family = 1; n = op - 147; }
    else if (op <= 156) { family = 2; n = op - 152; }
    else if (op <= 160) { family = 3; n = op - 156; }
    else if (op <= 165) { family = 4; n = op - 161; }
    else { family = 5; n = op - 166; }
    // right and down have no register. Their n is at least 1, so their amount is always read from
    // the file.
    int64_t* reg = family == 1 ? &p_.w : family == 2 ? &p_.x : family == 4 ? &p_.y : family == 5 ? &p_.z : nullptr;
    int32_t amount = 0;
    if (n > 0) {
      if (!s(n, amount)) return false;
      if (reg != nullptr) *reg = amount;
    }
    const int64_t d = reg != nullptr ? *reg : amount;
    if (family <= 2) p_.h += d; else p_.v += d;
    if (!text_) return true;
    std::string text = std::string(names[family]) + std::to_string(n);
    // A repeated amount is printed in parentheses, as in w0 (65536), to tell it from one read from
    // the file, as in w3 65536.
    if (n > 0 || reg == nullptr) {
      text += ' ';
      text += std::to_string(amount);
    } else {
      text += " (";
      text += std::to_string(d);
      text += ')';
    }
    line(text, true);
    return true;
  }

  bool decode_all() {
    uint32_t k, num, den, mag;
    if (b_.empty() || b_[0] != 247) return fail("the file does not begin with pre");
    at_ = 0;
    pos_ = 1;
    if (!u(1, k)) return false;
    if (k != 2) return fail("identification byte " + std::to_string(k) + " is not 2");
    if (!u(4, num) || !u(4, den) || !u(4, mag) || !u(1, k)) return false;
    std::string comment;
    if (!string_of(k, comment)) return false;
    if (visitor_ != nullptr) visitor_->preamble(num, den, mag);
    line("pre 2 " + std::to_string(num) + "/" + std::to_string(den) + " mag=" + std::to_string(mag) +
             " \"" + shown(comment) + "\"", false);
    // The first bop must point to -1 and each later one to the bop before it: with bops at bytes
    // 100 and 250, the second holds 100 and post holds 250. A file without pages has -1 in post.
    int64_t previous_bop = -1;
    for (;;) {
      // Set before the opcode is read, so that lines and faults carry the command's own offset.
      at_ = pos_;
      if (!need(1)) return false;
      const int op = b_[pos_++];
      if (in_page_) {
        if (!page_command(op)) return false;
        continue;
      }
      if (op == 138) { line("nop", false); continue; }
      if (op >= 243 && op <= 246) { if (!font_def(op - 242)) return false; continue; }
      if (op == 139) {
        std::array<int32_t, 10> c;
        int32_t prev;
        std::string text = "bop";
        for (int j = 0; j < 10; ++j) {
          if (!s(4, c[j])) return false;
          if (text_) text += " " + std::to_string(c[j]);
        }
        if (!s(4, prev)) return false;
        if (prev != previous_bop) return fail("the bop's pointer to the previous bop is wrong");
        previous_bop = static_cast<int64_t>(at_);
        text += " prev=" + std::to_string(prev);
        // Each page starts with all registers at zero and h known, whatever the page before it
        // left.
        p_ = Position{};
        in_page_ = true;
        ++pages_;
        if (visitor_ != nullptr) visitor_->page_begun(c);
        line(text, false);
        continue;
      }
      if (op != 248) return fail("command " + std::to_string(op) + " cannot occur between pages");
      break;
    }
    // Kept because at_ moves on through the postamble, and post_post must point back here.
    const size_t post_at = at_;
    int32_t prev, tallest, widest;
    uint32_t stack, pages;
    if (!s(4, prev) || !u(4, num) || !u(4, den) || !u(4, mag) || !s(4, tallest) || !s(4, widest) ||
        !u(2, stack) || !u(2, pages))
      return false;
    if (prev != previous_bop) return fail("the postamble's pointer to the last bop is wrong");
    // The file holds the count in two bytes, so it is compared modulo 65536: 65537 pages are
    // written as 1.
    if (pages != static_cast<uint32_t>(pages_ % 65536)) return fail("the postamble counts the pages wrongly");
    if (visitor_ != nullptr) visitor_->postamble(tallest, widest, pages);
    line("post prev=" + std::to_string(prev) + " " + std::to_string(num) + "/" + std::to_string(den) +
             " mag=" + std::to_string(mag) + " tallest=" + std::to_string(tallest) + " widest=" +
             std::to_string(widest) + " stack=" + std::to_string(stack) + " pages=" + std::to_string(pages),
         false);
    in_post_ = true;
    for (;;) {
      at_ = pos_;
      if (!need(1)) return false;
      const int op = b_[pos_++];
      if (op >= 243 && op <= 246) { if (!font_def(op - 242)) return false; continue; }
      // Passed over without a line, unlike a nop between pages.
      if (op == 138) continue;
      if (op != 249) return fail("command " + std::to_string(op) + " cannot occur in the postamble");
      break;
    }
    uint32_t q;
    if (!u(4, q) || !u(1, k)) return false;
    if (q != post_at) return fail("post_post does not point at post");
    if (k != 2) return fail("identification byte " + std::to_string(k) + " is not 2");
    size_t pad = 0;
    while (pos_ < b_.size()) {
      // at_ moves to the offending byte, so the fault names it and not post_post.
      if (b_[pos_] != 223) { at_ = pos_; return fail("the file ends with a byte that is not 223"); }
      ++pos_;
      ++pad;
    }
    if (pad < 4 || b_.size() % 4 != 0) { at_ = pos_; return fail("the file is not padded with four to seven 223 bytes to a multiple of four"); }
    line("post_post " + std::to_string(q) + " 2 (" + std::to_string(pad) + " bytes of 223)", false);
    return true;
  }

  const std::vector<uint8_t>& b_;
  // pos_ is the next byte to read, and at_ the start of the command being decoded.
  size_t pos_ = 0, at_ = 0;
  std::string out_, fault_;
  Position p_;
  std::vector<Position> stack_;
  // Used as a set: only the presence of a number counts.
  std::map<uint32_t, bool> fonts_;
  std::map<uint32_t, std::array<int32_t, 256>> widths_;  // of the fonts whose widths were found
  int64_t font_ = -1;                                      // the font selected, -1 before any
  const std::array<int32_t, 256>* font_widths_ = nullptr;  // its widths, when found
  WidthLoader loader_;
  PageVisitor* visitor_;
  bool text_;  // the lines are made (not for a visit)

  // A set character moves h by its width when the font's widths are known and it has the code.
  void advance_by_char(uint32_t c) {
    // A negative width marks a code the font lacks. The test for 255 comes before the lookup
    // because set2 to set4 can carry larger codes.
    if (!p_.h_known || font_widths_ == nullptr || c > 255 || (*font_widths_)[c] < 0) {
      p_.h_known = false;
      return;
    }
    p_.h += (*font_widths_)[c];
  }
  // The two are never true together, since post is accepted only between pages.
  bool in_page_ = false, in_post_ = false;
  int64_t pages_ = 0;
};

}  // namespace

Decoded decode(const std::vector<uint8_t>& bytes, const WidthLoader& widths) {
  return Decoder(bytes, widths, nullptr).run();
}

// Runs the same checks as decode but returns no text. The visitor is called while the file is
// being read, so it may have received whole pages before a later fault clears ok.
Decoded visit(const std::vector<uint8_t>& bytes, const WidthLoader& widths, PageVisitor& visitor) {
  return Decoder(bytes, widths, &visitor).run();
}

}  // namespace dvidump
