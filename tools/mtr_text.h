// The text description of a font's metrics, compiled into the bytes of an MTR file, and any MTR
// file turned back into that text: the library of mtrtool, which its tests and fuzzers use too.
//
// The text is read line by line; a line whose first non-blank character is '#' is a comment.
// Dimensions are decimals in units of the design size (0.75 in a 10-point font is 7.5pt), the
// design size and the slant plain decimals. The compiler rounds them to fix words and the
// decompiler writes the shortest decimal that gives the same fix word back.
// A character is 'x' (a visible ASCII character other than ' and \) or its code in decimal.
// Other whole numbers are decimal, or hexadecimal after 0x (a leading zero only pads).
//
//   checksum 0x0000ABCD                 the check sum (header word 0)
//   designsize 10                       the design size in points (header word 1)
//   header 0x00000000                   each further header word, in order
//   range 32 127                        the character range, when it is not that of the chars
//   widths 0 0.5 0.75                   an explicit table (also heights, depths, italics,
//                                       kerns); without it the table is built from the values
//                                       used, in code order (entry 0 is zero), and kerns in
//                                       step order
//   param space 0.333                   slant space stretch shrink xheight quad extraspace,
//                                       or a number for those beyond
//   char 'A' width 0.75 height 0.68 depth 0.02 italic 0.01 lig 0
//                                       height, depth and italic may be left out (0); last
//                                       comes lig <step>, chain <char>, ext <recipe> or
//                                       arg <byte>. With an explicit table a value may be
//                                       given by its index, #3.
//   step 0 'i' lig 0 'F'                the program's steps in order: skip, next character,
//   step 128 'V' kern -0.05             then a ligature (op and character), a kern (amount,
//   step 129 0 goto 300                 or #index), or for a skip above 128 a step number
//   ext 'T' 0 'B' 'R'                   extensible recipes in order: top, middle, bottom,
//                                       repeat (0: no piece)
//
// The file is read and written here with code of its own, so tests that load the compiled files
// into the typesetter check the typesetter's reader.
//
// Any file whose size words agree with its length decompiles, whatever its tables hold, and its
// text compiles back to the same bytes (bytes past the last word that the size words count are
// not part of the font and do not come back). A text that compiles decompiles to a text that
// compiles to the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mtrtext {

// The bytes of the file, or why the text was refused: "line N: ..." when one line is at
// fault, otherwise a remark on the whole font (too many values of one kind for its table, or
// tables too long for the size words).
struct Compiled {
  std::vector<uint8_t> bytes;
  std::string error;  // empty when the text was compiled
};

// The text of the file, or why the bytes are not a metric file.
struct Decompiled {
  std::string text;
  std::string error;  // empty when the bytes were decompiled
};

Compiled compile(const std::string& text);
Decompiled decompile(const std::vector<uint8_t>& bytes);

}  // namespace mtrtext
