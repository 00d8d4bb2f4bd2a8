# The DXF reader and writer with the AutoCAD colour index, and the export
# deformation the DXF and OBJ writers share.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxdxfcolor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxreaderdxf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxwriterdxf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../fbxexportdeform.cpp
)

cindrova_tests(fbxsdk_dxf_tests
  SOURCES tests/dxf_test.cpp
  DEPS fbxsdk
)
