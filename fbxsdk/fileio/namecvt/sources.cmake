# The conversion of object names between naming rules.
target_sources(fbxsdk PRIVATE fileio/namecvt/fbxnameconverter.cpp)

cindrova_tests(fbxsdk_namecvt_tests
  SOURCES tests/name_converter_test.cpp
  DEPS fbxsdk
)
