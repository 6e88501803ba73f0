# The build tree's program folder, laid out as the installation's program
# folder (QuorlenInstall.cmake): every program, its helpers and the libraries
# it loads in build/lib/quorlen, so that the programs started from there find
# each other beside their own file ("Check for update", the key service, the
# local servers). The programs are hard links: a program finds its folder
# through its own executable's path, which a symbolic link would resolve to
# the folder it was built in. They are made again after every build, since a
# new link of a program replaces its file.
set(QUORLEN_BUILD_PROGRAM_DIR ${CMAKE_BINARY_DIR}/${QUORLEN_PROGRAM_DIR})

set(_commands COMMAND ${CMAKE_COMMAND} -E make_directory ${QUORLEN_BUILD_PROGRAM_DIR})
foreach(_program ${QUORLEN_PROGRAMS} ${QUORLEN_HELPERS})
  list(APPEND _commands
       COMMAND ${CMAKE_COMMAND} -E rm -f ${QUORLEN_BUILD_PROGRAM_DIR}/${_program}
       COMMAND ${CMAKE_COMMAND} -E create_hardlink $<TARGET_FILE:${_program}> ${QUORLEN_BUILD_PROGRAM_DIR}/${_program})
endforeach()
foreach(_library ${QUORLEN_LOADED_LIBRARIES})
  list(APPEND _commands
       COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${_library}>
               ${QUORLEN_BUILD_PROGRAM_DIR}/$<TARGET_FILE_NAME:${_library}>)
endforeach()
add_custom_target(quorlen_program_folder ALL ${_commands} VERBATIM)
add_dependencies(quorlen_program_folder ${QUORLEN_PROGRAMS} ${QUORLEN_HELPERS} ${QUORLEN_LOADED_LIBRARIES})
