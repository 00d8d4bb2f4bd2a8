# The FBX 5 reader and writer, the output the FBX writers share and the
# media clips and user data layer elements of FBX files.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxrecordfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxchannelio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx5helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx5scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxembeddedcontent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx6.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx6layers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx6media.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx6records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx6takes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx6objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx6connections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx6sections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx6models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderfbx6characters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxtakeio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxsummaryio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxencryption.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxproducercameras.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../core/fbxprogress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fbxfileheaderinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fbxcachedfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxioevents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxlightsettingsio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxnameclashrenamer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../scene/fbxvideo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../scene/fbxlayeruserdata.cpp
)

cindrova_tests(fbxsdk_fbx5_tests
  SOURCES tests/fbx5_test.cpp tests/fbx5_model_test.cpp tests/fbx5_character_test.cpp tests/fbx5_helpers_test.cpp
          tests/fbx5_writer_scene_test.cpp tests/fbx5_sections_test.cpp tests/fbx5_layout58_test.cpp
          tests/fbx5_read_sequence_test.cpp tests/fbx_summary_test.cpp
  DEPS fbxsdk
)

# Layer elements, geometry fields and document sections of the FBX readers
# and writers.
cindrova_tests(fbxsdk_fbx_sections_tests
  SOURCES tests/fbx_layers_test.cpp tests/fbx_sections_test.cpp tests/fbx_encryption_test.cpp tests/fbx_skinning_type_test.cpp
          tests/fbx_layered_texture_test.cpp tests/fbx_light_settings_test.cpp
          tests/fbx_connection_kinds_test.cpp tests/fbx_field_write_test.cpp
          tests/fbx_plugin_parameters_test.cpp tests/fbx_object_records_test.cpp tests/fbx_name_clash_test.cpp
          tests/unique_temp_dir.cpp
  DEPS fbxsdk
)

# Scene-wide records of the FBX readers and writers: producer cameras,
# progress, file headers and embedded media.
cindrova_tests(fbxsdk_fbx_scene_io_tests
  SOURCES tests/fbx_scene_io_test.cpp tests/unique_temp_dir.cpp
  DEPS fbxsdk
)

# The FBX 5 reader's fuzz target, built by scripts/fuzz-reader.sh with clang.
if(CINDROVA_FUZZ)
  add_executable(fbx5_reader_fuzz ${CMAKE_CURRENT_LIST_DIR}/../../fuzz/fbx5_reader_fuzz.cpp)
  target_link_libraries(fbx5_reader_fuzz PRIVATE fbxsdk)
  target_link_options(fbx5_reader_fuzz PRIVATE -fsanitize=fuzzer)
endif()

# Takes, take lists and the old layouts' in-place records through the FBX
# readers and writers.
cindrova_tests(fbxsdk_fbx_takes_tests
  SOURCES tests/fbx_takes_io_test.cpp tests/fbx_time_warp_links_test.cpp tests/fbx_object_takes_test.cpp
          tests/unique_temp_dir.cpp
  DEPS fbxsdk
)

# The FBX 6 reader: its read sequence through the importer.
cindrova_tests(fbxsdk_fbx6_reader_tests
  SOURCES tests/reader_fbx6_test.cpp tests/reader_fbx6_sections_test.cpp tests/reader_fbx6_layers_test.cpp
          tests/reader_fbx6_media_test.cpp tests/reader_fbx6_scene_info_test.cpp tests/reader_fbx6_takes_test.cpp
          tests/unique_temp_dir.cpp
  DEPS fbxsdk
)

# The FBX readers' import options that leave layer elements, links and
# constraints out.
cindrova_tests(fbxsdk_reader_import_options_tests
  SOURCES tests/reader_import_options_test.cpp
  DEPS fbxsdk
)
