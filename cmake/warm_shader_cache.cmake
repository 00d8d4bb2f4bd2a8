# Starts the application once from a folder of its own with nothing to convert,
# so that every GPU program of its table is compiled and Mesa's shader cache
# holds them before the tests that run the whole application: each of those
# has a time limit, and on a machine whose cache is cold the compile alone
# takes minutes on llvmpipe (seconds once the cache is warm).
#   cmake -DEXE=<cindrova2> -DWORK=<folder> -P warm_shader_cache.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY "${EXE}" DESTINATION "${WORK}")
get_filename_component(exe_name "${EXE}" NAME)
string(TIMESTAMP started "%s")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=4.6
          MESA_GLSL_VERSION_OVERRIDE=460 "${WORK}/${exe_name}" --convert-to-read-only
  WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  TIMEOUT 1200)
string(TIMESTAMP ended "%s")
math(EXPR took "${ended} - ${started}")
file(REMOVE_RECURSE "${WORK}")
# The runs that need the programs check the application themselves; this one
# only fills the cache, so its result is reported, not judged.
message(STATUS "The GPU programs compiled in ${took} s (exit ${result})")
if(NOT result EQUAL 0)
  message(STATUS "${output}")
endif()
