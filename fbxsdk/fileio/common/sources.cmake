# The number parsers of the text formats.
target_sources(fbxsdk PRIVATE fileio/common/fbxnumberparse.cpp)

cindrova_tests(fbxsdk_common_tests
  SOURCES tests/number_parse_test.cpp
  DEPS fbxsdk
)
