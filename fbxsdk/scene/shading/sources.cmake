# Binding operators of the shading implementations, the process-wide name
# tables, the manager's plug-ins and the camera manipulator.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../../core/fbxplugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxbindingoperator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxlibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../geometry/fbxgeometrycontent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../geometry/fbxgeometryshapenames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/fbxlocalization.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/fbxnametable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/fbxcameramanipulator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/fbxpathutils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/fbxprocessor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/fbxprocessorshaderdependency.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/fbxxrefresolver.cpp
)

cindrova_tests(fbxsdk_shading_tests
  SOURCES tests/shading/binding_operator_test.cpp tests/shading/name_table_test.cpp
          tests/shading/camera_manipulator_test.cpp
          tests/shading/xref_resolver_test.cpp
          tests/shading/library_test.cpp
          tests/shading/processor_test.cpp
          tests/shading/shader_dependency_test.cpp
          tests/shading/texture_fields_test.cpp
          tests/shading/material_layers_test.cpp
          tests/shading/material_converter_test.cpp
          tests/shading/plugin_test.cpp
          tests/factories_test.cpp
          tests/geometry/shape_channel_test.cpp
          tests/geometry/triangulate_blend_shape_test.cpp
          tests/geometry/checker_animation_test.cpp
          tests/geometry/checker_import_test.cpp
          tests/geometry/layer_ownership_test.cpp
          tests/geometry/geometry_content_test.cpp
          tests/geometry/replace_geometry_test.cpp
          tests/geometry/shape_names_test.cpp
          tests/geometry/checker_selection_test.cpp
  DEPS fbxsdk
)
