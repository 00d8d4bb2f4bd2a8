# Shapes read from FBX files completed from their base geometry, the small
# helpers of the FBX readers and the typed object counts the FBX readers and
# writers ask of a scene.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxshapecompletion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderhelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxbinarysink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../scene/fbxobjectcounts.cpp
)

cindrova_tests(fbxsdk_fbx7_completion_tests
  SOURCES tests/reader_fbx7_completion_test.cpp tests/reader_fbx7_counts_test.cpp tests/reader_fbx7_embedded_test.cpp
          tests/reader_fbx7_property_flags_test.cpp tests/reader_fbx7_field_layer_test.cpp
          tests/reader_fbx7_nodes_test.cpp tests/reader_fbx7_objects_test.cpp
          tests/reader_fbx7_definitions_test.cpp tests/reader_fbx7_file_level_test.cpp
          tests/reader_fbx7_faults_test.cpp tests/reader_texture_fields_test.cpp
          tests/reader_nurbs_test.cpp tests/reader_fbx7_curves_test.cpp
          tests/reader_fbx6_material_option_test.cpp tests/reader_fbx5_old_layout_test.cpp
          tests/reader_fbx7_read_steps_test.cpp
          tests/unique_temp_dir.cpp
  DEPS fbxsdk
)
