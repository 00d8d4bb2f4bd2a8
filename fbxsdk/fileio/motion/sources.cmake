# The motion text file and the BVH reader and writer.
target_sources(fbxsdk PRIVATE
  fileio/motion/fbxmotiontextfile.cpp fileio/motion/fbxbvh.cpp fileio/motion/fbxoptical.cpp
  fileio/motion/fbxc3d.cpp fileio/motion/fbxhtr.cpp fileio/motion/fbxacclaim.cpp fileio/motion/fbxmotionregistry.cpp
  fileio/motion/fbxmotionpivots.cpp fileio/motion/fbxmotionnametable.cpp fileio/motion/fbxmotionmessages.cpp scene/fbxnodelimitseditor.cpp
)

cindrova_tests(fbxsdk_motion_tests
  SOURCES tests/motion_bvh_test.cpp tests/motion_bvh_writer_test.cpp tests/motion_optical_test.cpp tests/motion_htr_test.cpp tests/motion_acclaim_test.cpp tests/motion_registry_test.cpp
    tests/motion_filters_test.cpp tests/motion_text_test.cpp tests/motion_acclaim_messages_test.cpp
    tests/motion_writer_scene_test.cpp
  DEPS fbxsdk
)

if(CINDROVA_FUZZ)
  add_executable(c3d_reader_fuzz fuzz/c3d_reader_fuzz.cpp)
  target_link_libraries(c3d_reader_fuzz PRIVATE fbxsdk)
  target_link_options(c3d_reader_fuzz PRIVATE -fsanitize=fuzzer)
endif()
