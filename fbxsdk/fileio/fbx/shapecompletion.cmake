# Shapes read from FBX files completed from their base geometry.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxshapecompletion.cpp
)

cindrova_tests(fbxsdk_fbx7_completion_tests
  SOURCES tests/reader_fbx7_completion_test.cpp tests/unique_temp_dir.cpp
  DEPS fbxsdk
)
