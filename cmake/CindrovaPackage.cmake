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

# Under the sanitizers, the environment change that turns leak detection off
# for a test whose windowing or driver libraries (SDL, the X client
# libraries, the GL driver) leave allocations at exit that LeakSanitizer
# cannot name a frame for. Memory errors and undefined behaviour still fail
# such a test.
set(CINDROVA_NO_LEAK_CHECK "ASAN_OPTIONS=string_append::detect_leaks=0")

# cindrova_no_leak_check(<tests...>)
#   Marks tests as leaking inside those libraries at exit (see above).
function(cindrova_no_leak_check)
  if(CINDROVA_SANITIZE)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION "${CINDROVA_NO_LEAK_CHECK}")
  endif()
endfunction()

# cindrova_tests(<name> SOURCES <files...> DEPS <targets...> [LABELS <labels...>]
#                [PROPERTIES <name> <value>...] [LEAKS_AT_EXIT])
#   One GoogleTest executable per package, registered with CTest. Tests run
#   with the package's tests folder as working directory, and CINDROVA_TEST_DATA
#   names the fixture folder tests/data (testing/test_data_dir.h). The OpenGL
#   overrides for Mesa are set by the headless context itself. LEAKS_AT_EXIT
#   marks every test of the program as cindrova_no_leak_check does.
function(cindrova_tests name)
  if(NOT CINDROVA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "LEAKS_AT_EXIT" "" "SOURCES;DEPS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # Line tables only: full debug information of the test files (gtest's
  # macros expand to a great deal of it) is most of their compile time. In
  # an optimised build the test files themselves are optimised lightly: the
  # work they check runs in the packages, and -O1 compiles them about a
  # quarter faster than -O2. Under the sanitizers they are not optimised at
  # all: the sanitizers' checks at -O1 triple a test file's compile time
  # (32 s against 11 s for the largest), and the packages, where the work
  # runs, keep -O1; the checks themselves are the same.
  target_compile_options(${name} PRIVATE -g1)
  if(CINDROVA_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  elseif(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -O1)
  endif()
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE "SHELL:-include ${PROJECT_SOURCE_DIR}/testing/test_data_dir.h")
  set(working_directory "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  if(NOT EXISTS "${working_directory}")
    set(working_directory "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(properties ${T_PROPERTIES} ENVIRONMENT "CINDROVA_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_LEAKS_AT_EXIT AND CINDROVA_SANITIZE)
    list(APPEND properties ENVIRONMENT_MODIFICATION "${CINDROVA_NO_LEAK_CHECK}")
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY "${working_directory}" DISCOVERY_TIMEOUT 60
                       PROPERTIES ${properties})
  # Every test also carries its program's name as a label, so that a script
  # can run the tests of some programs (ctest -L) in a build directory that
  # holds only those (the others' placeholders carry no label). The property
  # list of the discovery cannot hold a label list, so a script that CTest
  # reads after the discovered tests sets the labels.
  set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${label_file}"
       "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${name};${T_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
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
