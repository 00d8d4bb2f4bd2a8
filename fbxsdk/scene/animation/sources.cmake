# Tests of the animation classes through the scene, the readers and the
# writers.
cindrova_tests(fbxsdk_anim_tests
  SOURCES tests/anim_extrapolation_test.cpp
  DEPS fbxsdk
)
