# cmake --install: the programs and tools under the prefix, the man pages,
# the event schema and its checker, the samples and the tracker's demo site;
# CPack makes a Debian package of the same, laid out as Debian lays one out
# (compressed man pages and documents, stripped binaries with their debug
# symbols in a -dbgsym package), whose dependencies are the runtime
# libraries the binaries link.
include(GNUInstallDirs)
# Installing and packaging take the build as it is: cpack must not rebuild
# (and relink under running tests) what is already built.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# What the package holds; the developers' tools are installed by
# cmake --install only.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME ltrwatch)

set(ltr_programs quorvex)
if(TARGET talvesk)
  list(APPEND ltr_programs talvesk)
endif()
if(TARGET ltrcalls)
  list(APPEND ltr_programs ltrcalls)
endif()
install(TARGETS ${ltr_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The tools keep their names when they already say what they belong to;
# the others get the project's prefix, so nothing clashes in bin/.
set(ltr_tools)
foreach(t ltrgen ltrscore)
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND ltr_tools ${t})
  endif()
endforeach()
foreach(t mksample quality)
  if(TARGET ${t})
    install(PROGRAMS $<TARGET_FILE:${t}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ltr-${t} COMPONENT devtools)
  endif()
endforeach()
install(PROGRAMS ${PROJECT_SOURCE_DIR}/cmake/deb/ltrwatch-demo DESTINATION ${CMAKE_INSTALL_BINDIR})

# Man pages and documents gzipped as Debian does (-9, no name or time
# stamp: the same bytes every build), by the build itself, since installing
# builds nothing.
set(ltr_doc_dir ${PROJECT_BINARY_DIR}/packaging)
find_program(LTR_GZIP gzip REQUIRED)
set(ltr_gzipped)
function(ltr_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${LTR_GZIP} -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
  set(ltr_gzipped ${ltr_gzipped} ${output} PARENT_SCOPE)
endfunction()
set(ltr_man_pages)
foreach(p ${ltr_programs} ${ltr_tools} ltrwatch-demo)
  ltr_gzip(${PROJECT_SOURCE_DIR}/docs/man/${p}.1 ${ltr_doc_dir}/${p}.1.gz)
  list(APPEND ltr_man_pages ${ltr_doc_dir}/${p}.1.gz)
endforeach()
ltr_gzip(${PROJECT_SOURCE_DIR}/README.md ${ltr_doc_dir}/README.md.gz)
ltr_gzip(${PROJECT_SOURCE_DIR}/cmake/deb/changelog ${ltr_doc_dir}/changelog.gz)
add_custom_target(ltr_packaging_docs ALL DEPENDS ${ltr_gzipped})
file(MAKE_DIRECTORY ${ltr_doc_dir})
install(FILES ${ltr_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(ltr_package_docs ${CMAKE_INSTALL_DATADIR}/doc/ltrwatch)
install(FILES ${ltr_doc_dir}/README.md.gz ${ltr_doc_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/cmake/deb/copyright
        DESTINATION ${ltr_package_docs})

set(ltr_data ${CMAKE_INSTALL_DATADIR}/ltrwatch)
install(FILES ${PROJECT_SOURCE_DIR}/docs/events.schema.json DESTINATION ${ltr_data})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/check_events.py DESTINATION ${ltr_data})
install(FILES ${PROJECT_SOURCE_DIR}/samples/edges/regular.edges ${PROJECT_SOURCE_DIR}/samples/edges/multinet.edges
              ${PROJECT_SOURCE_DIR}/samples/edges/passport.edges
        DESTINATION ${ltr_data}/samples)
file(GLOB ltr_scenarios ${PROJECT_SOURCE_DIR}/samples/audio/*.scn)
install(FILES ${ltr_scenarios} ${PROJECT_SOURCE_DIR}/samples/tracker/busy.scn DESTINATION ${ltr_data}/scenarios)
# The tracker's demo site: its recording and files, for ltrwatch-demo.
install(FILES ${PROJECT_SOURCE_DIR}/samples/tracker/busy.flac ${PROJECT_SOURCE_DIR}/samples/tracker/0001Sys.txt
              ${PROJECT_SOURCE_DIR}/samples/tracker/0001Grp.txt
        DESTINATION ${ltr_data}/demo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ltrwatch)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_CONTACT "ltrwatch maintainers <ltrwatch@ltrwatch.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "burst monitor and trunk tracker for LTR, Multi-Net and Passport sites")
set(CPACK_PACKAGE_DESCRIPTION
    "Two terminal programs for monitoring two-way radio sites that run the LTR
family of trunking protocols (Regular LTR with LTR-Net, Multi-Net, Passport).
quorvex decodes and logs every control burst from a data slicer or from
discriminator audio; talvesk identifies the site, learns its channels, puts
calls on them with their groups and radios, and steers a computer-controlled
receiver to the best call. Both can write their events as JSON lines to a
file or an MQTT broker. With the signal generator ltrgen, the scorer
ltrscore, and ltrwatch-demo, which runs the tracker on a bundled recording.")
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# One package of the ltrwatch component: the developers' tools stay out.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ltrwatch)
# Depends: from the libraries the installed binaries link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The binaries stripped; their debug symbols in ltrwatch-dbgsym, by build id.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb/fix_dbgsym.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The event checker and the demo's loop need these; the rest are what the
# README's examples use.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3, python3-jsonschema, flac, libhamlib-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mosquitto-clients, jq")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
