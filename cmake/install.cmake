# What `cmake --install` puts in place besides the two programs: their manual pages and the
# completion files of bash, zsh and fish, all made at build time by our own code (the pages by
# kelvo-manpages from the command tables, the completion files by `kelvo completion`), so
# that none of them can drift from the programs. A cross build skips them: its programs do
# not run here.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
include(GNUInstallDirs)
# Folders made by the install are 0755 whatever the builder's umask: Debian wants them so.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The page writer: links the command tree of kelvo and the flag table of kelvo-sim.
add_library(kelvo_manpages_lib STATIC ${CMAKE_SOURCE_DIR}/cmd/kelvo-manpages/pages.cpp
                                      ${CMAKE_SOURCE_DIR}/cmd/kelvo-sim/options.cpp)
target_link_libraries(kelvo_manpages_lib PUBLIC kelvo_app kelvo_sim)
add_executable(kelvo-manpages ${CMAKE_SOURCE_DIR}/cmd/kelvo-manpages/main.cpp)
target_link_libraries(kelvo-manpages PRIVATE kelvo_manpages_lib)
kelvo_tests(kelvo_manpages_tests cmd/kelvo-manpages DEPS kelvo_manpages_lib)

# man/man1 holds the pages as written (the tests read them), man/gz/man1 the same compressed
# as Debian's policy wants them installed.
set(KELVO_MAN_DIR ${CMAKE_BINARY_DIR}/man)
find_program(KELVO_GZIP gzip)
add_custom_command(
  OUTPUT ${KELVO_MAN_DIR}/stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KELVO_MAN_DIR}
  COMMAND kelvo-manpages ${KELVO_MAN_DIR}/man1
  COMMAND ${CMAKE_COMMAND} -DFROM=${KELVO_MAN_DIR}/man1 -DTO=${KELVO_MAN_DIR}/gz/man1
          -DGZIP=${KELVO_GZIP} -P ${CMAKE_SOURCE_DIR}/cmake/compress.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${KELVO_MAN_DIR}/stamp
  DEPENDS kelvo-manpages ${CMAKE_SOURCE_DIR}/cmake/compress.cmake
  COMMENT "Writing the manual pages")
add_custom_target(kelvo_man ALL DEPENDS ${KELVO_MAN_DIR}/stamp)

set(KELVO_COMPLETION_DIR ${CMAKE_BINARY_DIR}/completions)
set(KELVO_COMPLETION_FILES ${KELVO_COMPLETION_DIR}/kelvo ${KELVO_COMPLETION_DIR}/_kelvo
    ${KELVO_COMPLETION_DIR}/kelvo.fish)
add_custom_command(
  OUTPUT ${KELVO_COMPLETION_FILES}
  COMMAND ${CMAKE_COMMAND} -DKELVO=$<TARGET_FILE:kelvo> -DDIR=${KELVO_COMPLETION_DIR}
          -P ${CMAKE_SOURCE_DIR}/cmake/completion_files.cmake
  DEPENDS kelvo ${CMAKE_SOURCE_DIR}/cmake/completion_files.cmake
  COMMENT "Writing the shell completion files")
add_custom_target(kelvo_completions ALL DEPENDS ${KELVO_COMPLETION_FILES})

# The upstream change log, compressed, where Debian keeps a package's.
set(KELVO_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
add_custom_command(
  OUTPUT ${KELVO_DOC_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${KELVO_DOC_DIR}/src/changelog
  COMMAND ${CMAKE_COMMAND} -DFROM=${KELVO_DOC_DIR}/src -DTO=${KELVO_DOC_DIR} -DGZIP=${KELVO_GZIP}
          -P ${CMAKE_SOURCE_DIR}/cmake/compress.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/cmake/compress.cmake
  COMMENT "Compressing the change log")
add_custom_target(kelvo_doc ALL DEPENDS ${KELVO_DOC_DIR}/changelog.gz)

# Everything the install rules below take, without the tests: what `make deb` builds.
add_custom_target(kelvo_install_files)
add_dependencies(kelvo_install_files kelvo kelvo-sim kelvo_man kelvo_completions kelvo_doc)

install(DIRECTORY ${KELVO_MAN_DIR}/gz/man1 DESTINATION ${CMAKE_INSTALL_MANDIR})
install(FILES ${KELVO_COMPLETION_DIR}/kelvo
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${KELVO_COMPLETION_DIR}/kelvo.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
install(FILES ${KELVO_DOC_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# zsh reads share/zsh/site-functions below its own prefix; Debian's zsh reads the packages'
# functions from /usr/share/zsh/vendor-completions instead, and no site-functions there.
set(KELVO_ZSH_COMPLETION_DIR "" CACHE STRING
    "Folder below the prefix for the zsh completion function (default: share/zsh/vendor-completions when the prefix is /usr, else share/zsh/site-functions)")
install(CODE "
  set(zsh_dir \"${KELVO_ZSH_COMPLETION_DIR}\")
  if(NOT zsh_dir AND CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(zsh_dir share/zsh/vendor-completions)
  elseif(NOT zsh_dir)
    set(zsh_dir share/zsh/site-functions)
  endif()
  file(INSTALL \"${KELVO_COMPLETION_DIR}/_kelvo\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${zsh_dir}\")
")

if(KELVO_BUILD_TESTS)
  # Every page through mandoc's and man's checks; an install into a fresh prefix.
  add_test(NAME kelvo_man_lint
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/man_lint.sh ${KELVO_MAN_DIR}/man1)
  add_test(NAME kelvo_install
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR})
  # The change log has an entry for the version the build gives every program and package.
  string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
  add_test(NAME kelvo_changelog_has_version
           COMMAND grep -q "^## \\[${version_pattern}\\] - " ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
endif()

include(${CMAKE_SOURCE_DIR}/cmake/packaging.cmake)
