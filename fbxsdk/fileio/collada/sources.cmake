# The Collada reader and writer over libxml2.
find_package(LibXml2 REQUIRED)
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxcolladautils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxcolladaanimation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreadercollada.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwritercollada.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fbxrenaming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fbxwritescenecopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../scene/fbxlayerelementcopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../scene/fbxdisplaylayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fbx/fbxobjectfactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../scene/fbxlodgroup.cpp
)
target_link_libraries(fbxsdk PUBLIC LibXml2::LibXml2)

cindrova_tests(fbxsdk_collada_tests
  SOURCES tests/collada_reader_test.cpp tests/collada_writer_test.cpp tests/object_factory_test.cpp
          tests/collada_camera_light_test.cpp tests/collada_texture_paths_test.cpp tests/write_scene_copy_test.cpp
          tests/file_io_notification_test.cpp
  DEPS fbxsdk
)

if(CINDROVA_FUZZ)
  add_executable(collada_reader_fuzz fuzz/collada_reader_fuzz.cpp)
  target_link_libraries(collada_reader_fuzz PRIVATE fbxsdk)
  target_link_options(collada_reader_fuzz PRIVATE -fsanitize=fuzzer)
endif()
