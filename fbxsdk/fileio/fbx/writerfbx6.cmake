# The FBX 6 writer: its front end (files, the document write and its
# sections, sub-documents) and its scene preparation.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6layers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6deformers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6takes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6connections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6characters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6auxiliary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterfbx6materials.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxlightangles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwritescenestate.cpp
)

cindrova_tests(fbxsdk_writer_fbx6_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../../tests/writer_fbx6_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/writer_embedded_files_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/writer_fbx6_services_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/writer_fbx6_geometry_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/writer_fbx6_takes_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/writer_fbx6_connections_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/writer_fbx6_materials_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/writer_fbx6_characters_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/unique_temp_dir.cpp
  DEPS fbxsdk
)

cindrova_tests(fbxsdk_writer_fbx6_models_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../../tests/writer_fbx6_models_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../../tests/unique_temp_dir.cpp
  DEPS fbxsdk
)
