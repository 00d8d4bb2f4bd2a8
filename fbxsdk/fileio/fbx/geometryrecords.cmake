# Sub-divisions, trimmed surfaces and their boundaries, weighted maps,
# caches, vertex-cache deformers and markers through the FBX readers and
# writers.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxgeometryrecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxmodelio.cpp
)

cindrova_tests(fbxsdk_fbx_geometry_records_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../../tests/fbx_geometry_records_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/unique_temp_dir.cpp
  DEPS fbxsdk
)
