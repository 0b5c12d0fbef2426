# Build-wide settings and the helpers that every subsystem folder uses.
#
#   VX_SANITIZE = "" | address | thread   sanitizer build (scripts/test makes both)
#   VX_FUZZ     = ON                       clang build of the libFuzzer targets only
#
# Test labels: unit (headless, also run under ASan+UBSan), tsan (run in the
# ThreadSanitizer build), gui (needs an X display), lab (needs root and network
# namespaces), tool (runs a built program).

set(VX_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")
option(VX_FUZZ "Build the libFuzzer targets (clang only)" OFF)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(VX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(VX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VX_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# FLTK 1.3 from Debian: plain libraries, headers in /usr/include/FL.
find_library(FLTK_LIB fltk REQUIRED)
find_library(FLTK_GL_LIB fltk_gl REQUIRED)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED)
add_library(vx_fltk INTERFACE)
target_link_libraries(vx_fltk INTERFACE ${FLTK_LIB} ${X11_LIBRARIES} Threads::Threads)
add_library(vx_fltk_gl INTERFACE)
target_link_libraries(vx_fltk_gl INTERFACE ${FLTK_GL_LIB} vx_fltk OpenGL::GL OpenGL::GLU)

# The controller's shared types and numbers.
add_library(vantix INTERFACE)
target_include_directories(vantix INTERFACE ${CMAKE_SOURCE_DIR}/vantix/include)

# Tests that drive windows share one X display and one mouse pointer: run
# them one at a time.
function(_vx_serialize_gui name labels)
  if("gui" IN_LIST labels)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x_display)
  endif()
endfunction()

# The command line of a test: a GUI test runs through testkit/with-display, so
# that a plain `ctest` without DISPLAY gives it a private Xvfb.
function(_vx_test_command out labels)
  if("gui" IN_LIST labels)
    set(${out} bash ${CMAKE_SOURCE_DIR}/testkit/with-display ${ARGN} PARENT_SCOPE)
  else()
    set(${out} ${ARGN} PARENT_SCOPE)
  endif()
endfunction()

# vx_add_gtest(NAME LABELS <labels...> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, registered as one ctest test.
function(vx_add_gtest name)
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  if(VX_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  _vx_test_command(command "${A_LABELS}" $<TARGET_FILE:${name}>)
  add_test(NAME ${name} COMMAND ${command})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "VX_SOURCE_DIR=${CMAKE_SOURCE_DIR};VX_BUILD_DIR=${CMAKE_BINARY_DIR}")
  _vx_serialize_gui(${name} "${A_LABELS}")
endfunction()

# vx_add_script_test(NAME [SANITIZED] LABELS <labels...> COMMAND <cmd...>)
# A test written as a script (shell or an independent Python peer). With
# SANITIZED it is made in the sanitizer builds too, where it runs their
# programs; VX_SANITIZE tells it which sanitizer they carry.
function(vx_add_script_test name)
  cmake_parse_arguments(A "SANITIZED" "TIMEOUT" "LABELS;COMMAND" ${ARGN})
  if(VX_FUZZ OR (VX_SANITIZE AND NOT A_SANITIZED))
    return()
  endif()
  _vx_test_command(command "${A_LABELS}" ${A_COMMAND})
  add_test(NAME ${name} COMMAND ${command})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "VX_SOURCE_DIR=${CMAKE_SOURCE_DIR};VX_BUILD_DIR=${CMAKE_BINARY_DIR};VX_BIN=${CMAKE_BINARY_DIR}/bin;VX_SANITIZE=${VX_SANITIZE}")
  _vx_serialize_gui(${name} "${A_LABELS}")
endfunction()

# vx_add_fuzzer(NAME SOURCES <files...> LIBS <targets...>)
# A libFuzzer target; built only in the clang fuzz build, into build-fuzz/fuzz/.
function(vx_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VX_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()

# vx_add_bench(NAME SOURCES <files...> LIBS <targets...>)
# A benchmark program, built into build/bench/ and run by scripts/bench.
function(vx_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(VX_FUZZ OR VX_SANITIZE)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VX_BENCH_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} Threads::Threads)
endfunction()
