# The identity helpers of the object model, and their tests.
target_sources(fbxsdk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fbxname.cpp ${CMAKE_CURRENT_LIST_DIR}/fbxcollect.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/fbxdatetime.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/../fileio/fbxreader.cpp)
# Passes of many property finds among one property's children.
target_sources(fbxsdk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fbxpropertyhandle.cpp)
cindrova_tests(fbxsdk_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/identity_test.cpp
  DEPS fbxsdk
)
# Without tests (the fuzz build) there is no test program to add to.
if(NOT TARGET fbxsdk_core_tests)
  return()
endif()
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/evaluator_cache_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/layer_slots_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/collect_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/curve_channel_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/reader_defaults_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/binding_entry_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/cluster_line_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/xref_folder_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/reader_scene_info_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/global_settings_test.cpp)
# Managers on several threads at once (also run under the thread sanitizer).
cindrova_tests(fbxsdk_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tests/manager_threads_test.cpp
  DEPS fbxsdk
)
# Its file tests write into a temporary folder of their own.
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/unique_temp_dir.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/object_pages_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/property_handle_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/document_paths_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/node_access_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/scene_queries_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/core_names_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/core_io_names_test.cpp)
target_sources(fbxsdk_core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/object_list_test.cpp)
