# Installs the CMake package "Orvex" so that other programs can
#   find_package(Orvex REQUIRED)
#   target_link_libraries(app PRIVATE Orvex::Ebsd)
# Every library target of the core joins the export set "OrvexTargets"
# through orvex_install_library().
include(CMakePackageConfigHelpers)

install(EXPORT OrvexTargets
  NAMESPACE Orvex::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orvex)

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/OrvexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvexConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orvex)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/OrvexConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/OrvexConfig.cmake
  ${PROJECT_BINARY_DIR}/OrvexConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orvex)
