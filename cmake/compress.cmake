# Compresses each file of FROM into TO as NAME.gz, the way Debian wants manual pages and
# change logs: the best compression and no name or time stamp inside, so that the same text
# gives the same bytes. Without gzip (GZIP empty) the files are copied as they are.
# Run at build time: cmake -DFROM=... -DTO=... -DGZIP=... -P compress.cmake
file(MAKE_DIRECTORY "${TO}")
file(GLOB files LIST_DIRECTORIES false "${FROM}/*")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  if(GZIP)
    execute_process(COMMAND "${GZIP}" -9nc "${file}" OUTPUT_FILE "${TO}/${name}.gz"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "gzip failed on ${file}")
    endif()
  else()
    file(COPY "${file}" DESTINATION "${TO}")
  endif()
endforeach()
