// Standing in for the font store until it exists: the few facts about a loaded font that
// packaging and the page-file writer ask for (character dimensions, the check sum, the sizes
// and the file name of each font). Fonts are numbered from 1, 0 being the null font, which has
// no characters. Tests fill the table with fonts of their own; nothing else writes it. When the
// font store arrives, these calls become calls to it and this file goes away.
#pragma once
#include <cstdint>

#include "typesetter/arithmetic.h"
#include "typesetter/string_pool.h"

namespace zav {

constexpr int STANDIN_FONT_MAX = 80;  // fonts 1..STANDIN_FONT_MAX may be defined

struct StandinFont {
  bool loaded = false;
  uint32_t check_sum = 0;
  Fixed16 size = 0;         // the size it is used at
  Fixed16 design_size = 0;  // the size it was designed for
  StrNumber name = 0;       // its file name and area as strings
  StrNumber area = 0;
  bool exists[256] = {};    // which characters it has
  Fixed16 widths[256] = {};
  Fixed16 heights[256] = {};
  Fixed16 depths[256] = {};
  Fixed16 italics[256] = {};
};

struct FontStandinState {
  StandinFont fonts[STANDIN_FONT_MAX + 1];  // entry 0 is the null font
  int last_font = 0;                        // the highest font number loaded
};
extern FontStandinState font_standin;

// No fonts but the null font.
void init_font_standin();

inline int last_loaded_font() { return font_standin.last_font; }
inline bool char_exists(int f, int c) { return font_standin.fonts[f].exists[c]; }
inline Fixed16 char_width(int f, int c) { return font_standin.fonts[f].widths[c]; }
inline Fixed16 char_height(int f, int c) { return font_standin.fonts[f].heights[c]; }
inline Fixed16 char_depth(int f, int c) { return font_standin.fonts[f].depths[c]; }
inline uint32_t font_check_sum(int f) { return font_standin.fonts[f].check_sum; }
inline Fixed16 font_size(int f) { return font_standin.fonts[f].size; }
inline Fixed16 font_design_size(int f) { return font_standin.fonts[f].design_size; }
inline StrNumber font_name(int f) { return font_standin.fonts[f].name; }
inline StrNumber font_area(int f) { return font_standin.fonts[f].area; }

}  // namespace zav
