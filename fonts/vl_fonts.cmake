# add_vl_font(<name> <source> [DEPENDS <file>...])
#
# Draws the font <name> from the font source <source> (the file <name>.vl, which sets the
# font's parameters and calls set_up_device) at 600 and at 150 dots per inch with vl, which
# starts from the default base plain.bas (the macros of bases/plain.vl), and puts
# <name>.600gf, <name>.150gf and the metric file <name>.mtr into share/fonts/, where the
# typesetter and the previewer find them. Files that the source
# reads (a shared glyph program) are searched in the source's directory; list them after
# DEPENDS so that changing one redraws the font. A run that reports an error or a
# warning fails the build. Every font drawn joins the target vl_fonts.
include_guard(GLOBAL)

set(VL_FONTS_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_vl.cmake)
set(VL_FONTS_BASE ${ZAV_BIN_DIR}/plain.bas)
if(NOT TARGET vl_fonts)
  add_custom_target(vl_fonts ALL)
endif()

function(add_vl_font name source)
  cmake_parse_arguments(F "" "" "DEPENDS" ${ARGN})
  get_filename_component(source_abs ${source} ABSOLUTE)
  get_filename_component(source_dir ${source_abs} DIRECTORY)
  get_filename_component(source_name ${source_abs} NAME_WE)
  if(NOT source_name STREQUAL name)
    # The run is named by the file it reads first, and its files by the run.
    message(FATAL_ERROR "add_vl_font: the source of the font ${name} must be ${name}.vl, not ${source}")
  endif()
  set(out_dir ${ZAV_SHARE_DIR}/fonts)
  set(outputs "")
  foreach(device_dpi fine:600 screen:150)
    string(REPLACE ":" ";" pair ${device_dpi})
    list(GET pair 0 device)
    list(GET pair 1 dpi)
    set(work ${CMAKE_BINARY_DIR}/fonts/drawn/${name}/${dpi})
    set(gf ${out_dir}/${name}.${dpi}gf)
    set(products ${gf})
    set(copy_metrics "")
    if(dpi STREQUAL "600")
      list(APPEND products ${out_dir}/${name}.mtr)
      set(copy_metrics -DMETRICS_OUT=${out_dir}/${name}.mtr)
    endif()
    add_custom_command(
      OUTPUT ${products}
      COMMAND ${CMAKE_COMMAND} -DENGINE=$<TARGET_FILE:vl> -DNAME=${name} -DDEVICE=${device}
              -DDPI=${dpi} -DWORK=${work} -DSOURCE_DIR=${source_dir}
              -DGF_OUT=${gf} ${copy_metrics}
              -P ${VL_FONTS_RUNNER}
      DEPENDS vl ${source_abs} ${F_DEPENDS} ${VL_FONTS_BASE} ${VL_FONTS_RUNNER}
      COMMENT "Drawing the font ${name} at ${dpi} dots per inch"
      VERBATIM)
    list(APPEND outputs ${products})
  endforeach()
  add_custom_target(font_${name} DEPENDS ${outputs})
  if(TARGET default_base)
    add_dependencies(font_${name} default_base)
  endif()
  add_dependencies(vl_fonts font_${name})
endfunction()
