# The FBX 5 reader and writer and the output the FBX writers share.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxrecordfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxchannelio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx5.cpp
)

cindrova_tests(fbxsdk_fbx5_tests
  SOURCES tests/fbx5_test.cpp
  DEPS fbxsdk
)

# Layer elements, geometry fields and document sections of the FBX readers
# and writers.
cindrova_tests(fbxsdk_fbx_sections_tests
  SOURCES tests/fbx_layers_test.cpp tests/fbx_sections_test.cpp
  DEPS fbxsdk
)
target_sources(fbxsdk_fbx_sections_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../tests/unique_temp_dir.cpp)

# The FBX 5 reader's fuzz target, built by scripts/fuzz-reader.sh with clang.
if(CINDROVA_FUZZ)
  add_executable(fbx5_reader_fuzz ${CMAKE_CURRENT_LIST_DIR}/../../fuzz/fbx5_reader_fuzz.cpp)
  target_link_libraries(fbx5_reader_fuzz PRIVATE fbxsdk)
  target_link_options(fbx5_reader_fuzz PRIVATE -fsanitize=fuzzer)
endif()
