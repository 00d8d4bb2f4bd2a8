# The motion text file and the BVH reader and writer.
target_sources(fbxsdk PRIVATE
  fileio/motion/fbxmotiontextfile.cpp fileio/motion/fbxbvh.cpp
)

cindrova_tests(fbxsdk_motion_tests
  SOURCES tests/motion_bvh_test.cpp
  DEPS fbxsdk
)
