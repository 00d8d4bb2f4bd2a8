# The DXF reader and writer with the AutoCAD colour index, and the export
# deformation the DXF and OBJ writers share.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxdxfcolor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderdxf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterdxf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fbxexportdeform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fbxnameclashresolver.cpp
)

cindrova_tests(fbxsdk_dxf_tests
  SOURCES tests/dxf_test.cpp
  DEPS fbxsdk
)

if(CINDROVA_FUZZ)
  add_executable(dxf_reader_fuzz fuzz/dxf_reader_fuzz.cpp)
  target_link_libraries(dxf_reader_fuzz PRIVATE fbxsdk)
  target_link_options(dxf_reader_fuzz PRIVATE -fsanitize=fuzzer)
endif()
