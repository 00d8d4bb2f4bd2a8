# The 3D Studio file toolkit and the 3DS reader.
target_sources(fbxsdk PRIVATE
  fileio/3ds/3dsftk/ftk3ds_core.cpp fileio/3ds/3dsftk/ftk3ds_database.cpp
  fileio/3ds/fbxreader3ds.cpp fileio/3ds/fbxkeyreducer.cpp
)

cindrova_tests(fbxsdk_3ds_tests
  SOURCES tests/reader_3ds_test.cpp tests/key_reducer_test.cpp
  DEPS fbxsdk
)

if(CINDROVA_FUZZ)
  add_executable(3ds_reader_fuzz fuzz/3ds_reader_fuzz.cpp)
  target_link_libraries(3ds_reader_fuzz PRIVATE fbxsdk)
  target_link_options(3ds_reader_fuzz PRIVATE -fsanitize=fuzzer)
endif()

# The motion-capture formats and the number parsers, beside the 3DS reader.
include(fileio/motion/sources.cmake)
include(fileio/common/sources.cmake)
include(fileio/namecvt/sources.cmake)
