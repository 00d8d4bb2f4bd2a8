# Selection records, thumbnails and document references of the FBX readers
# and writers.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxselectionio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxthumbnailio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxcrctrailer.cpp
)

cindrova_tests(fbxsdk_fbx_document_io_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../../tests/fbx_document_io_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/unique_temp_dir.cpp
  DEPS fbxsdk
)
