# Draws one font at one resolution for add_vl_font (vl_fonts.cmake). The font engine's normal
# variant, which starts from the default base plain.bas, runs in a work directory on the
# first line
#     \mode_unattended; device := "<DEVICE>"; read_file <NAME>
# so that the job, and every file it writes, is named after the font; the font source and
# the files it reads are found in its directory. A run that ends with an error, reports one
# or writes a warning fails.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(bin_dir ${ENGINE} DIRECTORY)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "VLINPUTS=.;${SOURCE_DIR}" "VLPOOL=${bin_dir}" "VLBASES=${bin_dir}"
          ${ENGINE} "\\mode_unattended; device := \"${DEVICE}\"; read_file ${NAME}"
  WORKING_DIRECTORY ${WORK}
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
set(log "${out}${err}")
if(NOT status EQUAL 0 OR log MATCHES "(^|\n)! " OR log MATCHES "cancelled|decreased|adjusted|Warning")
  message(FATAL_ERROR "The font ${NAME} did not draw cleanly at ${DPI} dots per inch:\n${log}")
endif()
if(NOT EXISTS ${WORK}/${NAME}.${DPI}gf)
  message(FATAL_ERROR "The font ${NAME} wrote no raster file ${NAME}.${DPI}gf:\n${log}")
endif()
file(COPY_FILE ${WORK}/${NAME}.${DPI}gf ${GF_OUT})
if(DEFINED METRICS_OUT)
  if(NOT EXISTS ${WORK}/${NAME}.mtr)
    message(FATAL_ERROR "The font ${NAME} wrote no metric file:\n${log}")
  endif()
  file(COPY_FILE ${WORK}/${NAME}.mtr ${METRICS_OUT})
endif()
