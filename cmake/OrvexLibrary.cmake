# orvex_install_library(target subdir): installs a core library target into
# the export set and its headers (taken from the source folder subdir, kept in
# their folder layout) under include/orvex.
function(orvex_install_library target subdir)
  install(TARGETS ${target} EXPORT OrvexTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvex)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${subdir}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvex
    FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
endfunction()
