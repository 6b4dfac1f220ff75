# cmake --install: the programs and tools under the prefix, the man pages,
# the event schema and its checker; CPack makes a Debian package of the same
# whose dependencies are the runtime libraries the binaries link.
include(GNUInstallDirs)
# Installing and packaging take the build as it is: cpack must not rebuild
# (and relink under running tests) what is already built.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(ltr_programs quorvex)
if(TARGET talvesk)
  list(APPEND ltr_programs talvesk)
endif()
install(TARGETS ${ltr_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(p ${ltr_programs})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${p}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The tools keep their names when they already say what they belong to;
# the others get the project's prefix, so nothing clashes in bin/.
foreach(t ltrgen ltrscore)
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(t mksample quality)
  if(TARGET ${t})
    install(PROGRAMS $<TARGET_FILE:${t}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ltr-${t})
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/docs/events.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/ltrwatch)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/check_events.py DESTINATION ${CMAKE_INSTALL_DATADIR}/ltrwatch)
install(FILES ${PROJECT_SOURCE_DIR}/samples/edges/regular.edges ${PROJECT_SOURCE_DIR}/samples/edges/multinet.edges
              ${PROJECT_SOURCE_DIR}/samples/edges/passport.edges
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ltrwatch/samples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ltrwatch)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_CONTACT "ltrwatch maintainers <ltrwatch@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "burst monitor and trunk tracker for LTR, Multi-Net and Passport sites")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends: from the libraries the installed binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libhamlib-utils, mosquitto-clients, jq, python3-jsonschema")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
