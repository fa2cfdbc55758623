# Typesets the manual in OUT: zav runs twice on SOURCE_DIR/manual.zav from an empty reference
# file (the first run writes manual.ref, the second reads it, so every reference resolves),
# then zavview draws the pages as manual-N.png. The build fails when a run ends with an
# error, its transcript reports one or an overfull box, a reference is still unknown after
# the second run, or a page cannot be drawn whole.
file(REMOVE ${OUT}/manual.ref ${OUT}/manual.dvi)
file(GLOB old_pages ${OUT}/manual-*.png)
if(old_pages)
  file(REMOVE ${old_pages})
endif()
foreach(run 1 2)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "ZAVINPUTS=${SOURCE_DIR};" "MTRFONTS=${FONTS};" ${BIN}/zav manual
    WORKING_DIRECTORY ${OUT}
    INPUT_FILE /dev/null
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE status)
  file(READ ${OUT}/manual.log log)
  if(NOT status EQUAL 0 OR log MATCHES "(^|\n)! " OR log MATCHES "Overfull")
    message(FATAL_ERROR "The manual did not typeset cleanly (run ${run}):\n${log}")
  endif()
endforeach()
if(log MATCHES "not known yet")
  message(FATAL_ERROR "The manual has references that the second run did not resolve:\n${log}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "MTRFONTS=${FONTS};" ${BIN}/zavview manual.dvi
  WORKING_DIRECTORY ${OUT}
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zavview could not draw the manual's pages whole:\n${out}${err}")
endif()
