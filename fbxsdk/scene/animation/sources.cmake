# Key attribute items and velocities, and the tests of the animation
# classes through the scene, the readers and the writers.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kfcurve_attrs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kfcurve_keyrange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxtaketimewarps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxscenetimewarps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kfcurvefilters.cpp
)

cindrova_tests(fbxsdk_anim_tests
  SOURCES tests/anim_extrapolation_test.cpp tests/anim_velocity_test.cpp
          tests/anim_take_layers_test.cpp tests/anim_quaternion_test.cpp
          tests/anim_stack_scene_test.cpp tests/anim_take_timewarps_test.cpp
          tests/anim_key_filters_test.cpp
  DEPS fbxsdk
)
