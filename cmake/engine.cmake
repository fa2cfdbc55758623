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
  set(pool ${ZAV_BIN_DIR}/${E_NAME}.poo)
  add_custom_command(
    OUTPUT ${pool} ${gen}/${E_SUBDIR}/pool_strings.h ${gen}/${E_SUBDIR}/primitive_table.cc
           ${gen}/vocabulary.md
    COMMAND poolgen --engine ${E_NAME} --namespace ${E_NAMESPACE} --budget ${E_BUDGET}
            --strings ${tables} ${prim_args}
            --pool ${pool}
            --header ${gen}/${E_SUBDIR}/pool_strings.h
            --table ${gen}/${E_SUBDIR}/primitive_table.cc
            --doc ${gen}/vocabulary.md
    DEPENDS poolgen ${tables} ${prim_file}
    COMMENT "Generating the ${E_NAME} pool")
  add_custom_target(${E_NAME}_pool DEPENDS ${pool})

  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cc)
  list(FILTER sources EXCLUDE REGEX "(_test|/${E_ENTRY})\\.cc$")
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cc)

  add_library(${E_NAME}_lib STATIC ${sources} ${gen}/${E_SUBDIR}/primitive_table.cc
              ${gen}/${E_SUBDIR}/pool_strings.h)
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
