# Binding operators of the shading implementations, the process-wide name
# tables and the camera manipulator.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxbindingoperator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/fbxnametable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../utils/fbxcameramanipulator.cpp
)

cindrova_tests(fbxsdk_shading_tests
  SOURCES tests/shading/binding_operator_test.cpp tests/shading/name_table_test.cpp
          tests/shading/camera_manipulator_test.cpp
  DEPS fbxsdk
)
