# cindrova_package(<name> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
#   One static library per package. Headers are included as "<package>/<file>.h"
#   from the project root.
function(cindrova_package name)
  cmake_parse_arguments(P "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${P_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  if(P_DEPS)
    target_link_libraries(${name} PUBLIC ${P_DEPS})
  endif()
  if(P_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${P_PRIVATE_DEPS})
  endif()
endfunction()

# cindrova_tests(<name> SOURCES <files...> DEPS <targets...> [LABELS <labels...>]
#                [PROPERTIES <name> <value>...])
#   One GoogleTest executable per package, registered with CTest. Tests run
#   with the package's tests folder as working directory, and the fixture
#   folder tests/data is compiled in as CINDROVA_TEST_DATA. The OpenGL
#   overrides for Mesa are set by the headless context itself.
function(cindrova_tests name)
  if(NOT CINDROVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # Line tables only: full debug information of the test files (gtest's
  # macros expand to a great deal of it) is most of their compile time.
  target_compile_options(${name} PRIVATE -g1)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE "CINDROVA_TEST_DATA=\"${CMAKE_CURRENT_SOURCE_DIR}/tests/data\"")
  set(working_directory "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  if(NOT EXISTS "${working_directory}")
    set(working_directory "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(properties ${T_PROPERTIES})
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(properties)
    gtest_discover_tests(${name} WORKING_DIRECTORY "${working_directory}" DISCOVERY_TIMEOUT 60
                         PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY "${working_directory}" DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# cindrova_embed(<target> <variable-prefix> <base-dir> <files...>)
#   Turns real files of the tree into a generated C++ table
#   { relative path, bytes, size } linked into <target>.
function(cindrova_embed target prefix base_dir)
  set(files ${ARGN})
  set(out_cpp "${PROJECT_BINARY_DIR}/generated/${prefix}_embedded.cpp")
  set(deps)
  foreach(f IN LISTS files)
    list(APPEND deps "${base_dir}/${f}")
  endforeach()
  add_custom_command(
    OUTPUT "${out_cpp}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${out_cpp} -DPREFIX=${prefix} -DBASE=${base_dir} "-DFILES=${files}"
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake"
    DEPENDS ${deps} "${PROJECT_SOURCE_DIR}/cmake/embed_files.cmake"
    COMMENT "Embedding ${prefix} files"
    VERBATIM)
  target_sources(${target} PRIVATE "${out_cpp}")
endfunction()
