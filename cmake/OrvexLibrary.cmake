# orvex_install_library(target HEADERS header...): installs a core library
# target into the export set and its public headers (paths relative to the
# project root, e.g. ebsd/TSL/AngReader.h) under include/orvex, each in its
# folder. Only the headers listed are installed, so a header that a listed
# one includes must be listed too; the package test compiles every installed
# header in a program outside the tree.
function(orvex_install_library target)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_HEADERS)
    message(FATAL_ERROR "orvex_install_library(${target} HEADERS ...): list the public headers of ${target}")
  endif()
  install(TARGETS ${target} EXPORT OrvexTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvex)
  foreach(header IN LISTS ARG_HEADERS)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "orvex_install_library(${target}): no header ${header}")
    endif()
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvex/${folder})
  endforeach()
endfunction()
