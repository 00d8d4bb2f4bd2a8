# The motion text file and the BVH reader and writer.
target_sources(fbxsdk PRIVATE
  fileio/motion/fbxmotiontextfile.cpp fileio/motion/fbxbvh.cpp fileio/motion/fbxoptical.cpp
  fileio/motion/fbxc3d.cpp
)

cindrova_tests(fbxsdk_motion_tests
  SOURCES tests/motion_bvh_test.cpp tests/motion_optical_test.cpp
  DEPS fbxsdk
)
