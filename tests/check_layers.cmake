# Fails when an #include in the product crosses the layer graph (cmake/Layers.cmake) or names
# what the graph does not know. Every include is resolved:
# - a quoted one against the including file's folder, then against the source root (the
#   include roots of the layers); it must name a file of the including layer or of a layer
#   below it, and only winapi/ itself may reach the simulation behind the seam (winapi/sim);
# - an angled one against what each layer may use from outside: the standard C++ library for
#   every layer, the Windows SDK's headers for winapi/ alone, Qt, X11, Wayland's client
#   library, xkbcommon, the protocols' client headers that wayland-scanner makes at build time
#   (from third_party/) and the POSIX headers for linux/ alone.
# A quoted include that resolves to no file, or an angled one that no rule allows, fails.
# Run as: cmake -DSC_ROOT=<source root> [-DSC_LAYERS=<layers file>] -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SC_LAYERS)
  set(SC_LAYERS ${SC_ROOT}/cmake/Layers.cmake)
endif()
include(${SC_LAYERS})

set(layers ${SC_LAYER_FOLDERS}) # every layer of the product, from the folders' one list

# The C++20 standard library, its C headers included.
set(standard
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
  chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
  coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
  cwctype deque exception execution filesystem format forward_list fstream functional future
  initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
  memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
  regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
  stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
  version)
set(outside_winapi windows.h dwmapi.h tlhelp32.h)
set(outside_linux_posix unistd.h fcntl.h poll.h dirent.h signal.h)

# Sets `out` to TRUE when layer `layer` may include <`path`>.
function(angled_allowed layer path out)
  set(ok FALSE)
  if(path IN_LIST standard)
    set(ok TRUE)
  elseif(layer STREQUAL "winapi" AND path IN_LIST outside_winapi)
    set(ok TRUE)
  elseif(layer STREQUAL "linux")
    if(path IN_LIST outside_linux_posix OR path MATCHES "^sys/[a-z_]+\\.h$" OR
       path MATCHES "^X11/" OR path MATCHES "^Q[A-Za-z]+$" OR path MATCHES "^Qt[A-Za-z]+/" OR
       path STREQUAL "wayland-client.h" OR path MATCHES "^xkbcommon/" OR
       path MATCHES "^[a-z-]+-unstable-v1-client\\.h$")
      set(ok TRUE)
    endif()
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

set(failures 0)
macro(fail source text)
  message(SEND_ERROR "${source}: ${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

foreach(layer ${layers})
  set(allowed ${layer} ${SC_LAYERS_${layer}})
  if(layer STREQUAL "winapi")
    list(APPEND allowed browsermodel) # the simulation's alone: checked below
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SC_ROOT}
       ${SC_ROOT}/${layer}/*.h ${SC_ROOT}/${layer}/*.cpp ${SC_ROOT}/${layer}/*.in
       ${SC_ROOT}/${layer}/*.inc)
  foreach(source ${sources})
    if(source MATCHES "^linux/tests/")
      continue() # the Linux edition's tests, like every test, may use what they test
    endif()
    get_filename_component(folder ${SC_ROOT}/${source} DIRECTORY)
    file(STRINGS ${SC_ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        set(path ${CMAKE_MATCH_1})
        angled_allowed(${layer} ${path} ok)
        if(NOT ok)
          fail(${source} "#include <${path}>: ${layer} may use no such header from outside")
        endif()
        continue()
      endif()
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        fail(${source} "an #include of no form the check knows: ${line}")
        continue()
      endif()
      set(path ${CMAKE_MATCH_1})
      set(target "")
      foreach(base ${folder} ${SC_ROOT})
        get_filename_component(candidate ${path} ABSOLUTE BASE_DIR ${base})
        if(EXISTS ${candidate} AND NOT IS_DIRECTORY ${candidate})
          set(target ${candidate})
          break()
        endif()
      endforeach()
      if(NOT target)
        fail(${source} "#include \"${path}\" names no file of the source tree")
        continue()
      endif()
      file(RELATIVE_PATH inside ${SC_ROOT} ${target})
      string(REGEX REPLACE "/.*" "" top "${inside}")
      if(NOT top IN_LIST allowed)
        fail(${source} "#include \"${path}\" (${inside}) crosses the layers: ${layer} may use "
                       "${allowed}")
      elseif(inside MATCHES "^winapi/sim/" AND NOT layer STREQUAL "winapi")
        fail(${source} "#include \"${path}\" reaches the simulation behind the seam")
      elseif(top STREQUAL "browsermodel" AND NOT layer STREQUAL "browsermodel" AND
             NOT source MATCHES "^winapi/sim/")
        fail(${source} "#include \"${path}\": only the simulation may use the browser model")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} #include(s) cross the layer graph or are unknown")
endif()
message(STATUS "every #include keeps to the layer graph")
