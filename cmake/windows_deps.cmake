# The dependencies of the Windows cross build (cmake/mingw-w64.cmake), under the names that
# find_package gives them on Linux. All of them are header-only here; Debian ships their
# headers for the host in /usr/include, which also holds glibc's C headers that must never
# reach the cross compiler. So each library's own folder is linked into a folder of the
# build tree that holds nothing else, and that folder is the include path.

set(KELVO_HOST_INCLUDE /usr/include CACHE PATH "Where the host's header-only libraries live")
set(KELVO_DEPS_INCLUDE ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${KELVO_DEPS_INCLUDE})
foreach(folder boost fmt nlohmann toml++ tl)
  if(NOT EXISTS ${KELVO_HOST_INCLUDE}/${folder})
    message(FATAL_ERROR "${KELVO_HOST_INCLUDE}/${folder} is missing: run scripts/deps.sh windows")
  endif()
  file(CREATE_LINK ${KELVO_HOST_INCLUDE}/${folder} ${KELVO_DEPS_INCLUDE}/${folder} SYMBOLIC)
endforeach()

function(kelvo_header_library target)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${KELVO_DEPS_INCLUDE}
                                             INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${KELVO_DEPS_INCLUDE})
endfunction()

kelvo_header_library(fmt::fmt-header-only)
set_property(TARGET fmt::fmt-header-only APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
kelvo_header_library(nlohmann_json::nlohmann_json)
kelvo_header_library(tomlplusplus::tomlplusplus)
# Asio speaks Winsock 2; mswsock holds AcceptEx and the other extensions it uses.
kelvo_header_library(Boost::headers)
set_property(TARGET Boost::headers APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 mswsock)

# <windows.h> would otherwise define min and max as macros and pull in the old winsock.h,
# which clashes with Asio's winsock2.h.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)

find_package(Threads REQUIRED)

if(KELVO_BUILD_TESTS)
  # GoogleTest from the sources that Debian's libgtest-dev ships, built with the cross compiler.
  set(KELVO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  if(NOT EXISTS ${KELVO_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "${KELVO_GTEST_SOURCE} is missing: run scripts/deps.sh windows")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${KELVO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its CMakeLists names the targets GTest::gtest, GTest::gmock and so on, as find_package does.
endif()
