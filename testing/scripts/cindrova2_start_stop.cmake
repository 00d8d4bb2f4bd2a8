# Runs the application twice over a private data folder (as a read-only
# conversion of a project that is not there, which starts up, logs why the
# conversion failed and ends with status 1 without entering the window's
# loop) and checks that it
# starts the worker pool, the virtual file system and the log writer in that
# order, writes the day's log file, appends to it on the next run, and fails
# cleanly, with the reason on its console, when no log folder can be made.
# Arguments: -DEXE=<cindrova2> -DWORK=<scratch folder>
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run_app data_home out_var rc_var)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "XDG_DATA_HOME=${data_home}" SDL_VIDEODRIVER=offscreen
                          "${EXE}" --convert-to-read-only "${WORK}/absent.cindr"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 300)
  set(${out_var} "${out}${err}" PARENT_SCOPE)
  set(${rc_var} "${rc}" PARENT_SCOPE)
endfunction()

run_app("${WORK}" out rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "first run did not fail its conversion (${rc}):\n${out}")
endif()
file(GLOB logs "${WORK}/Korvane/cindrova/logs/*.log")
list(LENGTH logs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one day file, found: ${logs}")
endif()
get_filename_component(day "${logs}" NAME)
if(NOT day MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\.log$")
  message(FATAL_ERROR "unexpected log file name ${day}")
endif()
file(READ "${logs}" text)

# The start-up lines, in start-up order.
set(expected
  " Cindrova starting in "
  "DEBUG: /kts.cpp:"
  " Initialized KTS in "
  " Mounted 'sys'"
  " Mounted 'dev'"
  " Mounted 'mem'"
  " Detected path EXE = "
  " Detected path CWD = "
  " Detected path HOME = ${WORK}\n"
  " Mounted 'exe'"
  " Mounted 'cwd'"
  " Mounted 'home'"
  " Initialized KIO in "
  " Initialized KLF in "
  "INFO : /main.cpp:"
  " Version: "
  " Failed to load project (${WORK}/absent.cindr)"
  " Done. Exiting...\n")
set(rest "${text}")
foreach(piece IN LISTS expected)
  string(FIND "${rest}" "${piece}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing or out of order: '${piece}'\nlog:\n${text}")
  endif()
  string(LENGTH "${piece}" n)
  math(EXPR at "${at} + ${n}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
endforeach()

# The next run appends to the same file.
run_app("${WORK}" out rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "second run did not fail its conversion (${rc}):\n${out}")
endif()
file(READ "${logs}" again)
string(LENGTH "${text}" before)
string(SUBSTRING "${again}" 0 ${before} head)
if(NOT head STREQUAL text)
  message(FATAL_ERROR "the second run did not append to the day file")
endif()
string(REGEX MATCHALL "Done. Exiting" runs "${again}")
list(LENGTH runs runs_count)
if(NOT runs_count EQUAL 2)
  message(FATAL_ERROR "expected two runs in the day file, found ${runs_count}")
endif()

# A data folder that cannot exist: start-up fails and says why.
file(WRITE "${WORK}/not-a-folder.txt" "a file where a folder would go")
run_app("${WORK}/not-a-folder.txt/below" out rc)
if(rc EQUAL 0)
  message(FATAL_ERROR "start-up without a log folder answered success")
endif()
foreach(piece "Could not create the log folder home://logs/" "Failed to initialize KLF")
  string(FIND "${out}" "${piece}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "console lacks '${piece}':\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
