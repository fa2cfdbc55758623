# Draws the font NAME (the program NAME.vl in SOURCE_DIR) on the screen device (150 dots per
# inch) magnified by MAGNIFY, with vl and its default base, so that the raster NAME.<DPI>gf
# serves a page that uses the font at MAGNIFY times its design size; copies the raster to
# OUT and, when MTR_OUT is given, the metric file there. A run that reports an error fails.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "VLINPUTS=${SOURCE_DIR};"
          ${BIN}/vl "\\mode_unattended; magnify := ${MAGNIFY}; device := \"screen\"; read_file ${NAME}"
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
if(DEFINED MTR_OUT)
  file(COPY_FILE ${WORK}/${NAME}.mtr ${MTR_OUT})
endif()
