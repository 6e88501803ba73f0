# The installation: every program of the system, its helpers and the shared
# libraries it loads in one program folder, so that "beside the running
# program" finds them there as it does in the build tree; the user-facing
# programs linked from bin/; the service units, desktop entries and icons; and
# the Debian package (`make package`). Data never goes here: it stays in the
# system root (/var/lib/quorlen for the system installation).
include(GNUInstallDirs)

set(QUORLEN_PROGRAM_DIR lib/quorlen)
set(QUORLEN_PROGRAMS QorlnSrv Quorlen KdrCom FennickCom QVConvert QVAPNotCaptured QVUpgrade
    FZConfigModem KDRConfigModem)
# The key service, the restart program and the set-up of a store's system
# root (QorlnSrvDefaults, linked as quorlen-setup).
set(QUORLEN_HELPERS VURazodiru RivuvirUR QorlnSrvDefaults)
set(QUORLEN_LOADED_LIBRARIES VIDere QVTWLIP)
# Started from the desktop's menus or a shell; the rest are started by these.
set(QUORLEN_USER_PROGRAMS QorlnSrv Quorlen QVConvert QVAPNotCaptured QVUpgrade FZConfigModem KDRConfigModem)

# The programs that may hold card data or the key are executable by all but
# readable by their owner (root, for the package and an installation made as
# root) only: the kernel then marks each process of such a program undumpable
# from its exec on, before the loader or any library runs, so that no other
# process of its user opens its memory at any moment of its life (the program
# marks itself too, but only once its main runs). Nothing of the system
# reads these files: they are started, looked at (stat) and checked for
# execute permission only. The others keep the usual mode.
quorlen_check_memory_rows(${QUORLEN_PROGRAMS} ${QUORLEN_HELPERS})
set(QUORLEN_UNREADABLE_PROGRAM_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
set(_readable_programs ${QUORLEN_PROGRAMS} ${QUORLEN_HELPERS})
list(REMOVE_ITEM _readable_programs ${QUORLEN_MEMORY_HOLDING_PROGRAMS})
install(TARGETS ${QUORLEN_MEMORY_HOLDING_PROGRAMS} RUNTIME DESTINATION ${QUORLEN_PROGRAM_DIR}
        PERMISSIONS ${QUORLEN_UNREADABLE_PROGRAM_PERMISSIONS})
install(TARGETS ${_readable_programs} RUNTIME DESTINATION ${QUORLEN_PROGRAM_DIR})
# Loaded with dlopen by their full path beside the program: no soname links.
install(TARGETS ${QUORLEN_LOADED_LIBRARIES} LIBRARY DESTINATION ${QUORLEN_PROGRAM_DIR} NAMELINK_SKIP)

# Relative links, so that the tree works below any prefix (and in a package).
foreach(_program ${QUORLEN_USER_PROGRAMS})
  install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ../${QUORLEN_PROGRAM_DIR}/${_program}
         \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${_program}\" SYMBOLIC)")
endforeach()

install(CODE "file(CREATE_LINK ../${QUORLEN_PROGRAM_DIR}/QorlnSrvDefaults
     \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorlen-setup\" SYMBOLIC)")

set(_packaging ${PROJECT_SOURCE_DIR}/packaging)
# The postinst's preparation of a fresh system root, beside the programs it runs.
install(PROGRAMS ${_packaging}/quorlen-prepare-root DESTINATION ${QUORLEN_PROGRAM_DIR})
# The menu entries' start on the system root.
install(PROGRAMS ${_packaging}/quorlen-desktop-start DESTINATION ${QUORLEN_PROGRAM_DIR})
install(FILES ${_packaging}/VURazodiru.socket ${_packaging}/VURazodiru.service ${_packaging}/quorlen-server.service
        DESTINATION lib/systemd/system)
install(FILES ${_packaging}/quorlen-environment.conf DESTINATION lib/environment.d RENAME 60-quorlen.conf)
install(FILES ${_packaging}/quorlen-server.desktop ${_packaging}/quorlen-terminal.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_packaging}/quorlen-server.svg ${_packaging}/quorlen-terminal.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual pages (packaging/man), the copyright file and the changelog,
# compressed as Debian keeps them.
set(_doc_build ${PROJECT_BINARY_DIR}/packaging-doc)
file(GLOB _manual_pages CONFIGURE_DEPENDS ${_packaging}/man/*.[18])
set(_compressed)
foreach(_source ${_manual_pages} ${_packaging}/debian/changelog)
  get_filename_component(_name ${_source} NAME)
  set(_target ${_doc_build}/${_name}.gz)
  add_custom_command(OUTPUT ${_target} DEPENDS ${_source}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${_doc_build}
                     COMMAND sh -c "gzip -9n < '${_source}' > '${_target}'" VERBATIM)
  list(APPEND _compressed ${_target})
  if(_name STREQUAL changelog)
    install(FILES ${_target} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorlen)
  else()
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" _section ${_name})
    install(FILES ${_target} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${_section})
  endif()
endforeach()
add_custom_target(quorlen_package_docs ALL DEPENDS ${_compressed})
install(FILES ${_packaging}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorlen)

# lintian warns of every executable that others may not read, since anyone
# may read the package's copy: true, and not why these are so (above). The
# override names each of them, from the same table.
string(CONCAT _overrides "# The programs that may hold card data or the key are not readable by others\n"
               "# so that the kernel marks them undumpable from the exec on: no other\n"
               "# process of their user opens their memory before their main marks them.\n"
               "# Their contents are no secret.\n")
foreach(_program ${QUORLEN_MEMORY_HOLDING_PROGRAMS})
  set(_file usr/${QUORLEN_PROGRAM_DIR}/${_program})
  string(APPEND _overrides "quorlen: executable-is-not-world-readable 0711 [${_file}]\n"
                           "quorlen: non-standard-executable-perm 0711 != 0755 [${_file}]\n")
endforeach()
file(GENERATE OUTPUT ${_doc_build}/quorlen.lintian-overrides CONTENT "${_overrides}")
install(FILES ${_doc_build}/quorlen.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME quorlen)

# The Debian package. Its dependencies come from the shared libraries the
# programs link (dpkg-shlibdeps), plus adduser for the service's user, the
# helpers of the maintainer scripts (deb-systemd-helper) and the programs
# they start as commands: raw printing and the printer list (lp, lpstat),
# opening documents and downloaded updates (xdg-open), the reachability check
# (ping). The maintainer is the distributor's to set (QUORLEN_MAINTAINER).
set(QUORLEN_MAINTAINER "Quorlen developers <quorlen@quorlen.invalid>" CACHE STRING
    "The Debian package's maintainer: the distributor's name and address")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorlen)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUORLEN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "retail payment system for card, check and gift-card sales")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Takes card, debit, electronic-check and gift-card transactions from\npoint-of-sale software or a clerk's terminal, sends them to the store's\ncard processor and keeps every outcome in a local database with card\nnumbers encrypted.\n\nThe package holds the processing server QorlnSrv, the terminal Quorlen,\nthe processor link servers KdrCom and FennickCom, the key service\nVURazodiru and the tools.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, init-system-helpers (>= 1.54~), cups-client, xdg-utils, iputils-ping")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${_packaging}/debian/postinst ${_packaging}/debian/prerm ${_packaging}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
