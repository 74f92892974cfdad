# Shared build functions: every library of the system is laid out in the install folder.
# What is laid out there finds its libraries only relative to itself ($ORIGIN): CMake's own
# build-tree search path (absolute folders of this build) is left out, so that a copied install
# folder never reaches back into the build tree.

# A library beside libMorvane.so in the install folder (the platform stand-ins, the project writer),
# also reached as Morvane::<name>, the name the install folder's CMake package gives it.
function(morvane_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(Morvane::${name} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${MORVANE_INSTALL_DIR}
    BUILD_WITH_INSTALL_RPATH TRUE
    INSTALL_RPATH "$ORIGIN")
endfunction()

# A channel library: morvane_channel_library(), defined once for the tree and for libraries built
# outside it against the install folder's CMake package.
include(${CMAKE_CURRENT_LIST_DIR}/MorvaneChannelLibrary.cmake)

# A GoogleTest suite run by CTest against the install folder. It is built after every channel
# library, unless STANDALONE says it needs none.
function(morvane_test name)
  cmake_parse_arguments(ARG "STANDALONE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${MORVANE_INSTALL_DIR};${MORVANE_3RD_DIR}")
  target_compile_definitions(${name} PRIVATE
    MORVANE_TEST_INSTALL_DIR="${MORVANE_INSTALL_DIR}"
    MORVANE_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  get_property(channels GLOBAL PROPERTY MORVANE_CHANNEL_TARGETS)
  if(channels AND NOT ARG_STANDALONE)
    add_dependencies(${name} ${channels})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/mesa-cache;MORVANE_REGISTRY_FILE=${CMAKE_BINARY_DIR}/test-registry.ini;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
    TIMEOUT 600)
endfunction()
