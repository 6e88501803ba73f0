# Debian's hardening flags (dpkg-buildflags with hardening=+all: fortified
# calls, the strong stack protector, format checks, read-only relocations
# bound at start) in every build but the sanitizer builds, whose run-time
# checks they would get in the way of. The optimisation and debug flags stay
# the build type's, and the paths in the debug information the build
# folder's (the compiler cache is shared between clones of the tree). Without
# dpkg-buildflags (not a Debian system) none.
option(QUORLEN_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(QUORLEN_DPKG_BUILDFLAGS dpkg-buildflags)
if(QUORLEN_HARDENING AND NOT QUORLEN_SANITIZE AND NOT QUORLEN_TSAN AND QUORLEN_DPKG_BUILDFLAGS)
  foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
              "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" ${QUORLEN_DPKG_BUILDFLAGS} --get ${_kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    if(_kind STREQUAL LDFLAGS)
      add_link_options(${_flags})
    else()
      add_compile_options(${_flags})
    endif()
  endforeach()
endif()
