# orvex_build_paraview_plugin(): builds plugin/ (OrvexPlugin and the VTK
# modules it lists) with ParaView's own plugin functions.
#
# It is a function so that BUILD_SHARED_LIBS, which ParaView's functions read
# to build the plugin as a loadable module with shared VTK modules, stays set
# for the plugin only; the core libraries keep their own library type.
function(orvex_build_paraview_plugin)
  set(BUILD_SHARED_LIBS ON)
  paraview_plugin_scan(
    PLUGIN_FILES      "${PROJECT_SOURCE_DIR}/plugin/paraview.plugin"
    PROVIDES_PLUGINS  orvex_plugins
    ENABLE_BY_DEFAULT ON
    HIDE_PLUGINS_FROM_CACHE ON)
  paraview_plugin_build(
    PLUGINS              ${orvex_plugins}
    LIBRARY_SUBDIRECTORY "paraview-${ParaView_VERSION_MAJOR}.${ParaView_VERSION_MINOR}/plugins"
    RUNTIME_DESTINATION  "${CMAKE_INSTALL_BINDIR}"
    LIBRARY_DESTINATION  "${CMAKE_INSTALL_LIBDIR}"
    INSTALL_HEADERS      OFF
    TARGET               OrvexPlugins)
endfunction()
