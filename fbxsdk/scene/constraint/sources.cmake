# Constraints, characters with their control sets and plugs, and character
# poses, with their records in FBX files.
target_sources(fbxsdk PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fbxconstraint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxcharacter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxcharacter_properties.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxcontrolset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbxcharacterpose.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../fileio/fbx/fbxcharacterio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../fileio/fbx/fbxcharacterio5.cpp
)

cindrova_tests(fbxsdk_constraint_tests
  SOURCES tests/constraint_test.cpp tests/character_test.cpp tests/character_io_test.cpp
  DEPS fbxsdk
)
