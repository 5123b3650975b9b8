# Layers that the build checks. A library's include root holds links to its own folder and to
# the folders of the layers below it, and nothing else, so an #include of a layer above (or
# beside) it does not compile. The graph, from the top:
#   app -> capture, clipboard, shortcut, vcl, winapi
#   linux -> capture
#   clipboard -> vcl, winapi;  shortcut -> winapi;  vcl -> winapi
#   capture, winapi, browsermodel -> nothing of ours (the simulation behind the seam, alone
#   of winapi/, may use browsermodel, the tests' model of a loading source tab)
# Tests, benchmarks and fuzz targets may use every layer and add the source root themselves.
# The seam's header reaches its simulation (winapi/sim) from inside winapi/, so a link to
# winapi/ shows the simulation too: tests/check_layers.cmake checks that one by reading the
# sources.

set(SC_LAYERS_app capture clipboard shortcut vcl winapi)
set(SC_LAYERS_linux capture)
set(SC_LAYERS_clipboard vcl winapi)
set(SC_LAYERS_shortcut winapi)
set(SC_LAYERS_vcl winapi)
set(SC_LAYERS_capture "")
set(SC_LAYERS_winapi "")
set(SC_LAYERS_browsermodel "")

# Gives `target` the include root of layer `layer` (its folder and the layers below it).
function(sc_layer_root target layer scope)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  if(NOT EXISTS ${root})
    file(MAKE_DIRECTORY ${root})
    foreach(dir ${layer} ${SC_LAYERS_${layer}})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
    endforeach()
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
