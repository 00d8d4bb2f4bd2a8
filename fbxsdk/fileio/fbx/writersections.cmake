# The FBX 7 writer's object type table, object collectors, blob pieces and
# the sparse layer elements of shapes, the older material properties and
# shape weights,
# and the tests of its sections and shading records.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxobjecttypetable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxblobchunksource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxshapedeltas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxmaterialcompat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxlegacyproperties.cpp
)

cindrova_tests(fbxsdk_writer_sections_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../../tests/writer_fbx7_sections_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/unique_temp_dir.cpp
  DEPS fbxsdk ZLIB::ZLIB
)
