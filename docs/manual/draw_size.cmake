# Draws the font NAME magnified by MAGNIFY on the screen device (150 dots per inch), so that
# the raster NAME.<DPI>gf serves a page that uses the font at MAGNIFY times its design size.
# The initializing variant reads the base's macros from a copy of bases/plain.vl without its
# last statement, which would save a base. A run that reports an error fails.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${BASE_SOURCE} base_text)
string(REGEX REPLACE "finish_saving[ \t\r\n]*$" "" base_text "${base_text}")
file(WRITE ${WORK}/plainmac.vl "${base_text}")
file(WRITE ${WORK}/${NAME}.vl "mode_unattended; read_file plainmac; magnify := ${MAGNIFY}; \
device := \"screen\"; read_file ${SOURCE_DIR}/${NAME}.vl\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "VLINPUTS=.;${SOURCE_DIR}" "VLPOOL=${BIN}" ${BIN}/inivl ${NAME}
  WORKING_DIRECTORY ${WORK}
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR "${out}${err}" MATCHES "(^|\n)! ")
  message(FATAL_ERROR "${NAME} did not draw at ${DPI} dots per inch:\n${out}${err}")
endif()
if(NOT EXISTS ${WORK}/${NAME}.${DPI}gf)
  message(FATAL_ERROR "${NAME} wrote no ${NAME}.${DPI}gf:\n${out}${err}")
endif()
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
file(COPY_FILE ${WORK}/${NAME}.${DPI}gf ${OUT})
