# Scene records the FBX readers and writers keep in blocks of their own
# (time settings and markers), and the take descriptions of documents.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxsceneextrasio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../scene/fbxtakeinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../scene/fbxnodetarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../scene/fbxskeletonmarker.cpp
)

cindrova_tests(fbxsdk_sceneextras_tests
  SOURCES tests/scene_settings_io_test.cpp tests/scene_take_info_test.cpp
          tests/node_target_test.cpp tests/skeleton_marker_test.cpp tests/unique_temp_dir.cpp
  DEPS fbxsdk
)
