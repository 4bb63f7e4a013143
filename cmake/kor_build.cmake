# Build helpers shared by every deliverable and stand-in.
#
#   kor_library(<name> [LIBS <targets>...] [SOURCES <files>...])
#       A shared library from the .cpp files of the current folder and its sub-folders
#       (tests/ and fuzz/ excluded) unless SOURCES names them.
#   kor_headers(<name> [LIBS <targets>...])
#       A header-only library: an INTERFACE target listing the headers of the current folder
#       (tests/ excluded), so that the include check knows them and whoever includes them links it.
#   kor_tests(<name> [LIBS <targets>...])
#       A GoogleTest executable <name>_tests from tests/*.cpp, linked with <name>; each
#       test runs in its own process under ctest.
#   kor_program(<name> [LIBS <targets>...] [SOURCES <files>...])
#       An executable deliverable.
#   kor_fuzz(<name> [LIBS <targets>...] [SOURCES <files>...])
#       Only in the fuzz preset (KOR_FUZZ on): a libFuzzer executable fuzz_<name> from
#       fuzz/<name>.cpp unless SOURCES names them. Its seed corpus is the folder fuzz/<name>/
#       beside the source; scripts/fuzz and scripts/test find both through fuzz_targets.txt in the
#       build folder.

include(GoogleTest)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

option(KOR_WERROR "Treat warnings as errors" OFF)
option(KOR_FUZZ "Build the libFuzzer targets (the fuzz preset: clang with fuzzer-no-link)" OFF)
set(KOR_SANITIZE "" CACHE STRING "Sanitizers to build with: address;undefined or thread")

find_program(KOR_CCACHE ccache)
if(KOR_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${KOR_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KOR_CCACHE})
endif()

add_library(kor_options INTERFACE)
target_compile_options(kor_options INTERFACE -Wall -Wextra -ffp-contract=off -fno-fast-math)
target_include_directories(kor_options INTERFACE ${PROJECT_SOURCE_DIR})
target_link_libraries(kor_options INTERFACE Threads::Threads)
if(KOR_WERROR)
  target_compile_options(kor_options INTERFACE -Werror)
endif()
if(KOR_SANITIZE)
  list(JOIN KOR_SANITIZE "," _kor_san)
  target_compile_options(kor_options INTERFACE -fsanitize=${_kor_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(kor_options INTERFACE -fsanitize=${_kor_san})
endif()

set_property(GLOBAL PROPERTY KOR_TARGETS "")

function(_kor_sources out)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER _all EXCLUDE REGEX "/tests/")
  # Fuzz targets are programs of their own, never part of the library beside them.
  list(FILTER _all EXCLUDE REGEX "/fuzz/")
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

function(kor_library name)
  cmake_parse_arguments(K "" "" "LIBS;SOURCES" ${ARGN})
  if(NOT K_SOURCES)
    _kor_sources(K_SOURCES)
  endif()
  add_library(${name} SHARED ${K_SOURCES})
  target_link_libraries(${name} PUBLIC kor_options ${K_LIBS})
  set_property(GLOBAL APPEND PROPERTY KOR_TARGETS ${name})
endfunction()

function(kor_headers name)
  cmake_parse_arguments(K "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _headers EXCLUDE REGEX "/tests/")
  add_library(${name} INTERFACE ${_headers})
  target_link_libraries(${name} INTERFACE kor_options ${K_LIBS})
  set_property(GLOBAL APPEND PROPERTY KOR_TARGETS ${name})
endfunction()

function(kor_program name)
  cmake_parse_arguments(K "" "" "LIBS;SOURCES" ${ARGN})
  if(NOT K_SOURCES)
    _kor_sources(K_SOURCES)
  endif()
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE kor_options ${K_LIBS})
  set_property(GLOBAL APPEND PROPERTY KOR_TARGETS ${name})
endfunction()

function(kor_tests name)
  cmake_parse_arguments(K "" "" "LIBS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  set(_exe ${name}_tests)
  add_executable(${_exe} ${_tests})
  target_link_libraries(${_exe} PRIVATE ${name} ${K_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${_exe} PRIVATE
    KOR_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
    KOR_TEST_BINARY="$<TARGET_FILE:${_exe}>")
  gtest_discover_tests(${_exe}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${name} TIMEOUT 300)
endfunction()

if(KOR_FUZZ)
  # Everything the fuzz preset builds: the fuzz targets and what they link, nothing else.
  add_custom_target(fuzz_targets)
endif()

function(kor_fuzz name)
  if(NOT KOR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(K "" "" "LIBS;SOURCES" ${ARGN})
  if(NOT K_SOURCES)
    set(K_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}.cpp)
  endif()
  set(_exe fuzz_${name})
  add_executable(${_exe} ${K_SOURCES})
  target_link_libraries(${_exe} PRIVATE kor_options ${K_LIBS})
  target_link_options(${_exe} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_targets ${_exe})
  set_property(GLOBAL APPEND PROPERTY KOR_FUZZ_LIST
               "${name}\t$<TARGET_FILE:${_exe}>\t${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}")
endfunction()

function(kor_report_targets)
  get_property(_t GLOBAL PROPERTY KOR_TARGETS)
  list(JOIN _t " " _t)
  message(STATUS "Targets: ${_t}")
  if(KOR_FUZZ)
    # One line per fuzz target: name, executable, seed corpus folder (tab-separated).
    get_property(_f GLOBAL PROPERTY KOR_FUZZ_LIST)
    list(JOIN _f "\n" _f)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${_f}\n")
  endif()
endfunction()
