# The Debian package, made by `make deb` (cpack -G DEB in the build folder) from exactly what
# `cmake --install` puts in place: the programs, their manual pages and completion files, the
# change log. Its version is the project's; dpkg-shlibdeps computes its dependencies.
set(KELVO_PACKAGE_MAINTAINER
    "kelvo maintainers <maintainers@users.noreply.c-seed-a2492f9b.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KELVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "command-line control of a Commodore C64 Ultimate over the network")
set(CPACK_PACKAGE_DESCRIPTION
    "kelvo controls a Commodore C64 Ultimate, Ultimate 64 or 1541 Ultimate
through the device's REST service and FTP server: it uploads and runs
programs, mounts disk images, manages the drives, reads and writes the
machine's memory, and copies files to and from the device's storage.
.
kelvo-sim, a simulated device with the same REST and FTP services over a
local folder, is included for trying kelvo without the hardware.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed with the prefix /usr (as DESTDIR below the package's root), so that install rules
# that depend on the prefix, like the zsh folder, see the one the package has.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
