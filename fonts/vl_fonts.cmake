# add_vl_font(<name> <source> [SIZES <points>...] [DESIGN_SIZE <points>] [DEPENDS <file>...])
#
# Draws the font <name> from the font source <source> (the file <name>.vl, which sets the
# font's parameters and calls set_up_device) at 600 and at 150 dots per inch with vl, which
# starts from the default base plain.bas (the macros of bases/plain.vl), and puts
# <name>.600gf, <name>.150gf and the metric file <name>.mtr into share/fonts/, where the
# typesetter and the previewer find them.
#
# SIZES lists the other sizes, in whole points, that documents use the font at (a format's
# `\loadfont\x=<name> size 8pt'): each is drawn magnified by size / design size (DESIGN_SIZE,
# 10 points unless given) at both resolutions, so zr10 at 8 points gives zr10.120gf and
# zr10.480gf, the files a previewer at 150 or 600 dots per inch looks for. The metric file
# is the same at every size and is written once.
#
# Files that the source reads (a shared glyph program) are searched in the source's
# directory; list them after DEPENDS so that changing one redraws the font. A run that
# reports an error or a warning fails the build. Every drawing is a command of its own, so
# they run in parallel; every font drawn joins the target vl_fonts, and its files join the
# global property VL_FONT_FILES, for commands that read them (a document's pages).
include_guard(GLOBAL)

set(VL_FONTS_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_vl.cmake)
set(VL_FONTS_BASE ${ZAV_BIN_DIR}/plain.bas)
if(NOT TARGET vl_fonts)
  add_custom_target(vl_fonts ALL)
endif()

function(add_vl_font name source)
  cmake_parse_arguments(F "" "DESIGN_SIZE" "SIZES;DEPENDS" ${ARGN})
  get_filename_component(source_abs ${source} ABSOLUTE)
  get_filename_component(source_dir ${source_abs} DIRECTORY)
  get_filename_component(source_name ${source_abs} NAME_WE)
  if(NOT source_name STREQUAL name)
    # The run is named by the file it reads first, and its files by the run.
    message(FATAL_ERROR "add_vl_font: the source of the font ${name} must be ${name}.vl, not ${source}")
  endif()
  if(NOT DEFINED F_DESIGN_SIZE)
    set(F_DESIGN_SIZE 10)
  endif()
  set(out_dir ${ZAV_SHARE_DIR}/fonts)
  set(outputs "")
  # The design size first (it writes the metric file), then each size asked for.
  foreach(size ${F_DESIGN_SIZE} ${F_SIZES})
    if(NOT size MATCHES "^[1-9][0-9]*$" OR NOT F_DESIGN_SIZE MATCHES "^[1-9][0-9]*$")
      message(FATAL_ERROR "add_vl_font: ${name}: sizes are whole points, not `${size}' (design ${F_DESIGN_SIZE})")
    endif()
    foreach(device_dpi fine:600 screen:150)
      string(REPLACE ":" ";" pair ${device_dpi})
      list(GET pair 0 device)
      list(GET pair 1 base_dpi)
      # The resolution the magnified glyphs are drawn for, rounded as vl names its file.
      math(EXPR dpi "(2 * ${base_dpi} * ${size} + ${F_DESIGN_SIZE}) / (2 * ${F_DESIGN_SIZE})")
      set(gf ${out_dir}/${name}.${dpi}gf)
      if(gf IN_LIST outputs)
        continue()
      endif()
      set(work ${CMAKE_BINARY_DIR}/fonts/drawn/${name}/${dpi})
      set(products ${gf})
      set(copy_metrics "")
      if(size EQUAL F_DESIGN_SIZE AND base_dpi EQUAL 600)
        list(APPEND products ${out_dir}/${name}.mtr)
        set(copy_metrics -DMETRICS_OUT=${out_dir}/${name}.mtr)
      endif()
      set(what "at ${dpi} dots per inch")
      if(NOT size EQUAL F_DESIGN_SIZE)
        set(what "at ${size} points for ${base_dpi} dots per inch (${dpi})")
      endif()
      add_custom_command(
        OUTPUT ${products}
        COMMAND ${CMAKE_COMMAND} -DENGINE=$<TARGET_FILE:vl> -DNAME=${name} -DDEVICE=${device}
                -DMAGNIFY=${size}/${F_DESIGN_SIZE} -DDPI=${dpi} -DWORK=${work}
                -DSOURCE_DIR=${source_dir} -DGF_OUT=${gf} ${copy_metrics}
                -P ${VL_FONTS_RUNNER}
        DEPENDS vl ${source_abs} ${F_DEPENDS} ${VL_FONTS_BASE} ${VL_FONTS_RUNNER}
        COMMENT "Drawing the font ${name} ${what}"
        VERBATIM)
      list(APPEND outputs ${products})
    endforeach()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VL_FONT_FILES ${outputs})
  add_custom_target(font_${name} DEPENDS ${outputs})
  if(TARGET default_base)
    add_dependencies(font_${name} default_base)
  endif()
  add_dependencies(vl_fonts font_${name})
endfunction()
