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
