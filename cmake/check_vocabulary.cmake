# Checks that a vocabulary page ends with exactly the table generated from the primitive table.
# Usage: cmake -DPAGE=docs/x.md -DTABLE=<build>/generated/vocabulary.md -P check_vocabulary.cmake
file(READ ${TABLE} table)
file(READ ${PAGE} page)
string(FIND "${page}" "\n| name | role | arguments | example |" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no table of built-in commands")
endif()
math(EXPR at "${at} + 1")
string(SUBSTRING "${page}" ${at} -1 tail)
if(NOT tail STREQUAL table)
  message(FATAL_ERROR "${PAGE} is out of date: copy ${TABLE} over its table")
endif()
