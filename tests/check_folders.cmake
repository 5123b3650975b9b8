# Fails when a folder of the source root is placed nowhere in cmake/Layers.cmake, as the
# configure step does (sc_check_folders); run on a tree of its own by the tests.
# Run as: cmake -DSC_ROOT=<source root> [-DSC_LAYERS=<layers file>] -P check_folders.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SC_LAYERS)
  set(SC_LAYERS ${SC_ROOT}/cmake/Layers.cmake)
endif()
include(${SC_LAYERS})
sc_check_folders(${SC_ROOT} ${SC_ROOT}/build)
message(STATUS "every folder of ${SC_ROOT} is placed")
