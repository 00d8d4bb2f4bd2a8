# Document references: instance links of objects, the documents' referenced
# documents and objects, events of referenced documents, and the
# "References" section of the FBX readers and writers; the template files
# of containers; the constrained-object links of older files.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxreferenceio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxexternalsio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxcontainerio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxconstraintlinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../core/fbxreference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../scene/fbxdocumentreferences.cpp
)

cindrova_tests(fbxsdk_fbx_references_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../../tests/fbx_references_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/fbx_container_io_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/fbx_constraint_links_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/fbx_externals_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/unique_temp_dir.cpp
  DEPS fbxsdk
)
