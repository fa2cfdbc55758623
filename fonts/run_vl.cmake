# Draws one font at one resolution for add_vl_font (vl_fonts.cmake). The font engine runs in a
# work directory on a driver file named after the font (so the job, and every file it
# writes, is named after the font), which reads the base's macros, names the device and
# reads the font source. The engine runs in its initializing variant on the base's source,
# whose last statement (which would save a base and end the run) is made to do nothing.
# A run that ends with an error, reports one or writes a warning fails.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(base_dir ${BASE_SOURCE} DIRECTORY)
get_filename_component(bin_dir ${ENGINE} DIRECTORY)
file(WRITE ${WORK}/${NAME}.vl
     "mode_unattended; alias finish_saving = \\; read_file plain;\n"
     "device := \"${DEVICE}\"; read_file ${SOURCE}\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "VLINPUTS=.;${SOURCE_DIR};${base_dir}" "VLPOOL=${bin_dir}"
          ${bin_dir}/inivl ${NAME}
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
