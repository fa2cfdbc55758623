// Standing in for the font store: a table of fonts that tests fill.
#include "typesetter/font_standin.h"

namespace zav {

FontStandinState font_standin;

void init_font_standin() {
  for (StandinFont& f : font_standin.fonts) f = StandinFont{};
  font_standin.last_font = 0;
}

}  // namespace zav
