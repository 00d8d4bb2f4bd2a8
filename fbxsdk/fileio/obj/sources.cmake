# The OBJ reader and writer with their material libraries.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderobj.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterobj.cpp
)

cindrova_tests(fbxsdk_obj_tests
  SOURCES tests/obj_test.cpp tests/triangulating_writers_test.cpp tests/obj_materials_test.cpp
          tests/obj_deform_test.cpp tests/obj_cache_test.cpp tests/obj_numbers_test.cpp
  DEPS fbxsdk
)

# The OBJ reader's fuzz target, built by scripts/fuzz-reader.sh with clang.
if(CINDROVA_FUZZ)
  add_executable(obj_reader_fuzz fuzz/obj_reader_fuzz.cpp)
  target_link_libraries(obj_reader_fuzz PRIVATE fbxsdk)
  target_link_options(obj_reader_fuzz PRIVATE -fsanitize=fuzzer)
endif()
