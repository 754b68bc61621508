# Writes the completion files of bash (kelvo), zsh (_kelvo) and fish (kelvo.fish) into DIR,
# each as `kelvo completion <shell>` prints it. The program runs in a home and working folder
# of its own, without KELVO_ variables, so that the builder's settings cannot break the build.
# Run at build time: cmake -DKELVO=... -DDIR=... -P completion_files.cmake
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}/home")
set(ENV{HOME} "${DIR}/home")
foreach(key HOST PORT FTP_PORT PASSWORD VERBOSE JSON)
  unset(ENV{KELVO_${key}})
endforeach()
foreach(shell_file bash:kelvo zsh:_kelvo fish:kelvo.fish)
  string(REPLACE ":" ";" pair "${shell_file}")
  list(GET pair 0 shell)
  list(GET pair 1 name)
  execute_process(COMMAND "${KELVO}" completion ${shell} WORKING_DIRECTORY "${DIR}/home"
                  OUTPUT_FILE "${DIR}/${name}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kelvo completion ${shell} failed: ${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${DIR}/home")
