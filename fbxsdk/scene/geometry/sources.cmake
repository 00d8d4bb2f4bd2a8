# The memory pool of the mesh topology cache, and the tests of the mesh
# topology, the legacy triangulation, the geometry checks and the surface
# evaluators.
target_sources(fbxsdk PRIVATE ${CMAKE_CURRENT_LIST_DIR}/fbxmemorypool.cpp ${CMAKE_CURRENT_LIST_DIR}/fbxpatchtessellator.cpp)

cindrova_tests(fbxsdk_geometry_tests
  SOURCES tests/geometry/mesh_topology_test.cpp tests/geometry/legacy_triangulation_test.cpp
          tests/geometry/geometry_checks_test.cpp tests/geometry/node_curve_surface_test.cpp
          tests/geometry/surface_evaluator_test.cpp tests/geometry/trimmed_surface_copy_test.cpp
          tests/geometry/patch_tessellator_test.cpp
  DEPS fbxsdk
)
