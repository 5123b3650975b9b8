# Fails when an #include in the product crosses the layer graph (cmake/Layers.cmake): a layer
# may include its own folder and the layers below it, and only winapi/ itself may reach the
# simulation behind the seam. Run as: cmake -DSC_ROOT=<source root> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
include(${SC_ROOT}/cmake/Layers.cmake)

set(layers app linux clipboard shortcut vcl capture winapi)
set(failures 0)
foreach(layer ${layers})
  set(allowed ${layer} ${SC_LAYERS_${layer}})
  file(GLOB_RECURSE sources RELATIVE ${SC_ROOT}
       ${SC_ROOT}/${layer}/*.h ${SC_ROOT}/${layer}/*.cpp ${SC_ROOT}/${layer}/*.in
       ${SC_ROOT}/${layer}/*.inc)
  foreach(source ${sources})
    if(source MATCHES "^linux/tests/")
      continue() # the Linux edition's tests, like every test, may use what they test
    endif()
    file(STRINGS ${SC_ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
      if(NOT path MATCHES "/")
        continue() # a file of the same folder
      endif()
      string(REGEX REPLACE "/.*" "" top "${path}")
      if(NOT top IN_LIST layers AND NOT top STREQUAL "tests")
        continue() # a path inside the folder itself (sim/api.h)
      endif()
      set(bad FALSE)
      if(NOT top IN_LIST allowed)
        set(bad TRUE)
      elseif(path MATCHES "^winapi/sim/" AND NOT source MATCHES "^winapi/")
        set(bad TRUE)
      endif()
      if(bad)
        message(SEND_ERROR "${source}: #include \"${path}\" crosses the layers: "
                           "${layer} may use ${allowed}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} #include(s) cross the layer graph")
endif()
message(STATUS "every #include keeps to the layer graph")
