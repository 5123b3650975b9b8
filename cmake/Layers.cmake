# Layers that the build checks. A library's include root holds links to its own folder and to
# the folders of the layers below it, and nothing else, so an #include of a layer above (or
# beside) it does not compile. The product's layers, from the top, are the LAYER rows of the
# list below; capture, winapi and browsermodel use nothing of ours (the simulation behind the
# seam, alone of winapi/, may use browsermodel, the tests' model of a loading source tab).
# Tests, benchmarks and fuzz targets may use every layer and add the source root themselves.
# The seam's header reaches its simulation (winapi/sim) from inside winapi/, so a link to
# winapi/ shows the simulation too: tests/check_layers.cmake checks that one by reading the
# sources.

# Every folder of the source root, each placed once: a layer of the product with the layers
# it may use (the graph above, from the top), a folder whose code may use every layer, or a
# folder without code of the product's. The configure step fails on a folder that is not here
# (sc_check_folders), so that a new one cannot escape the check; tests/check_layers.cmake reads
# the layers from this list.
set(SC_FOLDERS)
set(SC_LAYER_FOLDERS)
# sc_folder(NAME LAYER [below...] | USES_EVERY_LAYER | NO_PRODUCT_CODE)
macro(sc_folder name kind)
  if(name IN_LIST SC_FOLDERS)
    message(FATAL_ERROR "cmake/Layers.cmake places the folder ${name} twice")
  endif()
  list(APPEND SC_FOLDERS ${name})
  if("${kind}" STREQUAL "LAYER")
    list(APPEND SC_LAYER_FOLDERS ${name})
    set(SC_LAYERS_${name} ${ARGN})
  elseif(NOT "${kind}" STREQUAL "USES_EVERY_LAYER" AND NOT "${kind}" STREQUAL "NO_PRODUCT_CODE")
    message(FATAL_ERROR "cmake/Layers.cmake: the folder ${name} is placed as ${kind}, which is "
                        "none of LAYER, USES_EVERY_LAYER and NO_PRODUCT_CODE")
  endif()
endmacro()

sc_folder(app LAYER capture clipboard shortcut vcl winapi)
sc_folder(linux LAYER capture)
sc_folder(clipboard LAYER vcl winapi)
sc_folder(shortcut LAYER winapi)
sc_folder(vcl LAYER winapi)
sc_folder(capture LAYER)
sc_folder(winapi LAYER)
sc_folder(browsermodel LAYER)
sc_folder(tests USES_EVERY_LAYER)       # the host tests
sc_folder(bench USES_EVERY_LAYER)       # the benchmarks
sc_folder(fuzz USES_EVERY_LAYER)        # the libFuzzer targets
sc_folder(e2e USES_EVERY_LAYER)         # the Wine suite and its stand-in browser
sc_folder(cmake NO_PRODUCT_CODE)        # build helpers
sc_folder(docs NO_PRODUCT_CODE)         # documents
sc_folder(scripts NO_PRODUCT_CODE)      # CI and setup scripts
sc_folder(third_party NO_PRODUCT_CODE)  # definitions made into code at build time

# Fails the configure step when a folder of `root` is not placed above. Hidden folders (.git,
# .ci) and the build trees (`build`, where the presets put them, and the binary tree's own
# folder) hold no sources.
function(sc_check_folders root binary)
  file(GLOB entries RELATIVE ${root} LIST_DIRECTORIES true ${root}/*)
  set(skip build)
  file(RELATIVE_PATH inside ${root} ${binary})
  if(NOT inside MATCHES "^\\.\\.")
    string(REGEX REPLACE "/.*" "" top "${inside}")
    list(APPEND skip ${top})
  endif()
  set(unplaced)
  foreach(entry ${entries})
    if(IS_DIRECTORY ${root}/${entry} AND NOT entry MATCHES "^\\." AND
       NOT entry IN_LIST skip AND NOT entry IN_LIST SC_FOLDERS)
      list(APPEND unplaced ${entry})
    endif()
  endforeach()
  if(unplaced)
    list(JOIN unplaced ", " names)
    message(FATAL_ERROR "The folder(s) ${names} of the source root are placed nowhere: add each "
                        "to cmake/Layers.cmake (sc_folder) as a layer with the layers it may "
                        "use, as USES_EVERY_LAYER or as NO_PRODUCT_CODE")
  endif()
endfunction()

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
