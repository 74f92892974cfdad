# morvane_channel_library(): builds a channel library the way the engine loads it. The system's own
# libraries and libraries built outside the tree (through find_package(Morvane CONFIG), which
# installs this file with the package) use this one function.
#
#   morvane_channel_library(<target> GUID <type GUID> SOURCES <files>...
#                           [LIBS <libraries>...] [OUTPUT_NAME <name>]
#                           [SUBDIR <folder below channels/> | OUTPUT_DIR <folder>])
#
# The library is an ELF shared object named after its type GUID ("<GUID>.so", upper case as the
# GUID is given; OUTPUT_NAME replaces the GUID for the two helper libraries). It is built with
# hidden visibility (only what is marked for export is seen: GetType, InitDLL and the classes
# others derive from), with every symbol resolved at link time, and carries the run-time search
# path $ORIGIN:$ORIGIN/..:$ORIGIN/../3rd and nothing else, so that in channels/ of any install
# folder it finds its sibling libraries, the engine and 3rd/.
#
# LIBS are linked publicly: Morvane::<name> for the engine's and platform's libraries, or an
# installed channel library whose class the library derives from (Morvane::outside_matrix,
# Morvane::outside_float, ...). A folder "include" beside the CMakeLists is the library's public
# header folder.
#
# Where it is written: OUTPUT_DIR, else channels/<SUBDIR> of MORVANE_CHANNEL_DIR when that is set
# (the tree sets it to its install folder's channels/), else the build folder; without
# MORVANE_CHANNEL_DIR, `cmake --install <build> --prefix <install folder>` puts it into
# channels/<SUBDIR> of that install folder (or of a copy of one).
function(morvane_channel_library target)
  cmake_parse_arguments(ARG "" "GUID;OUTPUT_NAME;SUBDIR;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_GUID)
    message(FATAL_ERROR "morvane_channel_library(${target}): GUID is required")
  endif()
  if(ARG_OUTPUT_NAME)
    set(out ${ARG_OUTPUT_NAME})
  else()
    set(out ${ARG_GUID})
  endif()
  set(subdir "")
  if(ARG_SUBDIR)
    set(subdir /${ARG_SUBDIR})
  endif()
  if(ARG_OUTPUT_DIR)
    set(dir ${ARG_OUTPUT_DIR})
  elseif(MORVANE_CHANNEL_DIR)
    set(dir ${MORVANE_CHANNEL_DIR}${subdir})
  else()
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC Morvane::Morvane ${ARG_LIBS})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${out} SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${dir}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON
    BUILD_WITH_INSTALL_RPATH TRUE
    INSTALL_RPATH "$ORIGIN;$ORIGIN/..;$ORIGIN/../3rd")
  # Every symbol resolved at link time: a library that would fail to load for a missing symbol
  # fails to build instead. Clang links the sanitizers' run-time into programs only, so its
  # instrumented libraries leave those symbols to the program that loads them.
  get_target_property(flags ${target} COMPILE_OPTIONS)
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND "${CMAKE_CXX_FLAGS};${flags}" MATCHES "-fsanitize="))
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  if(NOT MORVANE_CHANNEL_DIR)
    install(TARGETS ${target} LIBRARY DESTINATION channels${subdir})
  endif()
  set_property(GLOBAL APPEND PROPERTY MORVANE_CHANNEL_TARGETS ${target})
endfunction()
