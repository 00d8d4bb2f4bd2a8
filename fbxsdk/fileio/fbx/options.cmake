# The import and export options of the FBX readers and writers.
cindrova_tests(fbxsdk_fbx_options_tests
  SOURCES tests/fbx_options_test.cpp tests/fbx_read_cache_test.cpp tests/fbx_io_events_test.cpp tests/unique_temp_dir.cpp
  DEPS fbxsdk
)
