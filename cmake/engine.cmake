# add_engine(): the build of one engine directory. Every *.cc there except the tests and the
# program entry goes into the library NAME_lib; the string tables and the primitive table are
# turned into the pool file, the string constants and the table of built-in commands; the
# program is built from ENTRY and also installed under its initializing name.
function(add_engine)
  cmake_parse_arguments(E "" "NAME;NAMESPACE;ENTRY;INIT_NAME;BUDGET;SUBDIR;DOC" "" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${gen}/${E_SUBDIR})

  # The error routine's common texts come first, so they have the same numbers in every pool.
  set(tables ${CMAKE_SOURCE_DIR}/runtime/dialogue_messages.txt ${dir}/messages.txt)
  if(EXISTS ${dir}/core_messages.txt)
    list(APPEND tables ${dir}/core_messages.txt)
  endif()
  set(prim_args "")
  set(prim_file "")
  if(EXISTS ${dir}/primitives.txt)
    set(prim_file ${dir}/primitives.txt)
    set(prim_args --primitives ${prim_file})
  endif()
  # The layout values (command codes, region bases, sizes) enter the check sum, so that a
  # renumbered build refuses the dump files of another. A tiny program compiled against the
  # engine's headers prints their hash.
  set(layout_args "")
  set(layout_sum "")
  if(EXISTS ${dir}/layout_values.h)
    add_executable(${E_NAME}_layout_sum ${CMAKE_SOURCE_DIR}/tools/layout_sum.cc)
    target_include_directories(${E_NAME}_layout_sum PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${E_NAME}_layout_sum PRIVATE
      LAYOUT_VALUES_HEADER="${E_SUBDIR}/layout_values.h" LAYOUT_NAMESPACE=${E_NAMESPACE})
    set_target_properties(${E_NAME}_layout_sum PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set(layout_sum ${gen}/layout_sum.txt)
    add_custom_command(OUTPUT ${layout_sum} COMMAND ${E_NAME}_layout_sum ${layout_sum}
                       DEPENDS ${E_NAME}_layout_sum COMMENT "Summing the ${E_NAME} layout values")
    set(layout_args --layout-sum-file ${layout_sum})
  endif()

  # poolgen rewrites only the files whose content changes, so the rule's output is a stamp and
  # a new message rebuilds only the modules that include its section header.
  set(pool ${ZAV_BIN_DIR}/${E_NAME}.poo)
  set(out ${gen}/${E_SUBDIR})
  set(stamp ${gen}/pool.stamp)
  # With the pool come copies that differ from it in a single way, for the start-up cases: a
  # string line deleted, and the file cut short with its check-sum line kept.
  set(spoiled ${ZAV_BIN_DIR}/${E_NAME}_line_deleted.poo ${ZAV_BIN_DIR}/${E_NAME}_cut_short.poo)
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${pool} ${out}/pool_strings.h ${out}/pool_strings.cc ${out}/strings/pool.h
               ${out}/strings/prim.h ${out}/primitive_table.cc ${gen}/vocabulary.md ${spoiled}
    COMMAND poolgen --engine ${E_NAME} --namespace ${E_NAMESPACE} --budget ${E_BUDGET}
            --strings ${tables} ${prim_args} ${layout_args}
            --pool ${pool}
            --out-dir ${gen} --subdir ${E_SUBDIR}
            --table ${out}/primitive_table.cc
            --doc ${gen}/vocabulary.md
    COMMAND spoil_pool ${pool} ${ZAV_BIN_DIR}/${E_NAME}_line_deleted.poo delete-line 40
    COMMAND spoil_pool ${pool} ${ZAV_BIN_DIR}/${E_NAME}_cut_short.poo cut-after 120
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS poolgen spoil_pool ${tables} ${prim_file} ${layout_sum}
    COMMENT "Generating the ${E_NAME} pool")
  add_custom_target(${E_NAME}_pool DEPENDS ${stamp})

  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cc)
  list(FILTER sources EXCLUDE REGEX "(_test|/${E_ENTRY})\\.cc$")
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cc)

  add_library(${E_NAME}_lib STATIC ${sources} ${out}/primitive_table.cc ${out}/pool_strings.cc)
  target_include_directories(${E_NAME}_lib PUBLIC ${CMAKE_SOURCE_DIR} ${gen})
  target_link_libraries(${E_NAME}_lib PUBLIC zav_runtime pathsearch)
  add_dependencies(${E_NAME}_lib ${E_NAME}_pool)

  add_executable(${E_NAME} ${E_ENTRY}.cc)
  target_link_libraries(${E_NAME} PRIVATE ${E_NAME}_lib)
  add_custom_command(TARGET ${E_NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink ${E_NAME} ${ZAV_BIN_DIR}/${E_INIT_NAME})

  # The reference page of the built-in commands must hold the table the build generates.
  if(E_DOC AND prim_file)
    add_test(NAME ${E_NAME}_vocabulary_page
             COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_SOURCE_DIR}/${E_DOC} -DTABLE=${gen}/vocabulary.md
                     -P ${CMAKE_SOURCE_DIR}/cmake/check_vocabulary.cmake)
  endif()

  if(tests)
    add_executable(${E_NAME}_unit_tests ${tests})
    target_link_libraries(${E_NAME}_unit_tests PRIVATE ${E_NAME}_lib GTest::gtest_main)
    gtest_discover_tests(${E_NAME}_unit_tests DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
