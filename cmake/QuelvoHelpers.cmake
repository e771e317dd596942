# Shared build helpers.

# Warnings for the project's own targets.
function(quelvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # typeid(*p) on a polymorphic object is meant to look at the object.
    target_compile_options(${target} PRIVATE -Wno-potentially-evaluated-expression)
  endif()
  if(QUELVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # g++ 12 reports these falsely inside the standard library at -O2/-O3; they stay warnings.
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized
                             -Wno-error=array-bounds -Wno-error=stringop-overflow
                             $<$<NOT:$<CONFIG:Debug>>:-Wno-error=restrict>)
    endif()
  endif()
endfunction()

# clang stamps a precompiled header with its build time unless told not to, and ccache then
# never reuses a compile that includes it.
function(_quelvo_pch_cacheable target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# Precompiled headers for the heavy, widely used headers (GLib users).
function(quelvo_pch target)
  _quelvo_pch_cacheable(${target})
  target_precompile_headers(${target} PRIVATE
    <string> <vector> <memory> <functional> <optional> <variant> <map> <chrono> <coroutine>
    <nlohmann/json.hpp> <fmt/format.h> <glib.h> <gio/gio.h>)
endfunction()

# Precompiled headers for targets that must not see GLib (the command-line client).
function(quelvo_pch_nolib target)
  _quelvo_pch_cacheable(${target})
  target_precompile_headers(${target} PRIVATE
    <string> <vector> <memory> <functional> <optional> <variant> <map> <chrono>
    <nlohmann/json.hpp>)
endfunction()

# Unity build: a batch of neighbouring sources compiles as one translation unit, so the heavy
# headers are parsed once a batch, not once a file. Batches stay small enough to keep a unit's
# compile time and memory reasonable and the cores busy. Names private to a file (unnamed
# namespaces, statics, macros) must therefore not clash with a neighbour's.
set(QUELVO_UNITY_BATCH_SIZE 12)
function(quelvo_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${QUELVO_UNITY_BATCH_SIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ takes every source of a batch for a header and warns of a class using a type of the
    # unnamed namespace, which in a batch is still the one translation unit's own.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# add_subdirectory for every direct child folder that has a CMakeLists.txt.
macro(quelvo_add_subdirs)
  file(GLOB _quelvo_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _quelvo_children)
  foreach(_child ${_quelvo_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# A shared library from every .cpp below the current folder (recursively).
function(quelvo_glob_sources out)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()

# One test executable from every .cpp of a tests/ subfolder, registered with CTest.
# Extra arguments are libraries to link beyond gtest.
function(quelvo_test_folder name)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  # A program over the application library takes its machine answers (preferences store, locale)
  # from the test defaults.
  if("quelvo_app" IN_LIST ARGN)
    list(APPEND _srcs ${CMAKE_SOURCE_DIR}/tests/support/app_test_defaults.cpp)
  endif()
  add_executable(test_${name} ${_srcs})
  target_link_libraries(test_${name} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE
    QUELVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUELVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  quelvo_warnings(test_${name})
  # A folder whose tests read pixels from the one shared X server sets QUELVO_TEST_RUN_SERIAL
  # before calling this: its tests then run alone, never beside another test's windows and load.
  set(_serial)
  if(QUELVO_TEST_RUN_SERIAL)
    set(_serial RUN_SERIAL TRUE)
  endif()
  # A folder whose tests own state of the shared X server (its selections) sets
  # QUELVO_TEST_RESOURCE_LOCK: its tests then run one at a time, beside other folders' tests.
  if(QUELVO_TEST_RESOURCE_LOCK)
    list(APPEND _serial RESOURCE_LOCK ${QUELVO_TEST_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 120 ENVIRONMENT "QUELVO_TEST_MODE=1" ${_serial})
endfunction()
