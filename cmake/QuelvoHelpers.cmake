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

# A shipped build (no tests, no fuzzers) linked by lld places the functions a start runs first,
# side by side, in the order they first run (bench/start-order writes cmake/start_order.txt): the
# kernel maps the page cache around each page a start touches, so code spread over a whole library
# would stay resident nearly whole. A name the library does not have is skipped. The names of its
# types follow (cmake/link_order.sh), away from the strings a start reads. The relative
# relocations are packed (glibc's DT_RELR): a table of kilobytes read at start, not hundreds.
function(quelvo_start_order target)
  if(QUELVO_LLD AND NOT QUELVO_BUILD_TESTS AND NOT QUELVO_FUZZ)
    set(order ${CMAKE_SOURCE_DIR}/cmake/start_order.txt)
    set(linked ${CMAKE_CURRENT_BINARY_DIR}/${target}.order)
    add_custom_command(TARGET ${target} PRE_LINK
      COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/link_order.sh ${linked} ${CMAKE_NM} ${order}
              "$<TARGET_OBJECTS:${target}>"
      COMMAND_EXPAND_LISTS VERBATIM)
    target_compile_options(${target} PRIVATE -ffunction-sections)
    target_link_options(${target} PRIVATE -Wl,--symbol-ordering-file=${linked}
                        -Wl,--no-warn-symbol-ordering -Wl,-z,pack-relative-relocs)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order}
                 ${CMAKE_SOURCE_DIR}/cmake/link_order.sh)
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

# The test programs over the application library share one precompiled header: gtest and gmock
# (most of a test batch's compile time before its first own line), JSON and the standard
# headers. A small program of its own makes it once, with the flags and definitions those test
# programs compile with (a header made with other ones is refused), and each reuses it.
function(_quelvo_test_pch_host)
  if(TARGET quelvo_test_pch)
    return()
  endif()
  set(_main ${CMAKE_BINARY_DIR}/quelvo_test_pch/main.cpp)
  file(WRITE ${_main} "int main() { return 0; }\n")
  add_executable(quelvo_test_pch ${_main})
  set_target_properties(quelvo_test_pch PROPERTIES
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/quelvo_test_pch)
  _quelvo_test_flags(quelvo_test_pch)
  target_link_libraries(quelvo_test_pch PRIVATE quelvo_foundation GTest::gmock)
  _quelvo_pch_cacheable(quelvo_test_pch)
  target_precompile_headers(quelvo_test_pch PRIVATE
    <string> <vector> <memory> <functional> <optional> <variant> <map> <chrono>
    <nlohmann/json.hpp> <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# The machine answers of the test programs over the application library
# (tests/support/app_test_defaults.cpp): one object every such program links.
function(_quelvo_test_defaults_host)
  if(TARGET quelvo_app_test_defaults)
    return()
  endif()
  add_library(quelvo_app_test_defaults OBJECT ${CMAKE_SOURCE_DIR}/tests/support/app_test_defaults.cpp)
  _quelvo_test_flags(quelvo_app_test_defaults)
  target_link_libraries(quelvo_app_test_defaults PRIVATE quelvo_app)
endfunction()

# A source of tests/ that several test programs share (a fake engine, the test PKI): one object
# library compiled once, declared in tests/CMakeLists.txt before the folders are added. A program
# takes it with quelvo_test_link(<folder> <name>...); the folder that holds the source does not
# compile it again. LIBS are what the source compiles against.
function(quelvo_test_support name source)
  cmake_parse_arguments(PARSE_ARGV 2 _arg "" "" "LIBS")
  add_library(${name} OBJECT ${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  _quelvo_test_flags(${name})
  target_link_libraries(${name} PRIVATE ${_arg_LIBS})
  set_property(GLOBAL APPEND PROPERTY QUELVO_TEST_SUPPORT_SOURCES ${source})
endfunction()

# The shared test sources `names` linked into the program of tests/<folder>, each once, however
# many of the program's folders ask for it. Nothing when the folder made no program.
function(quelvo_test_link folder)
  get_property(_program GLOBAL PROPERTY QUELVO_TEST_PROGRAM_${folder})
  if(NOT _program)
    set(_program ${folder})
  endif()
  set(_target test_${_program})
  if(NOT TARGET ${_target})
    return()
  endif()
  get_target_property(_linked ${_target} QUELVO_TEST_SUPPORT_LINKED)
  foreach(_name ${ARGN})
    if(NOT _name IN_LIST _linked)
      target_link_libraries(${_target} PRIVATE ${_name})
      list(APPEND _linked ${_name})
    endif()
  endforeach()
  set_target_properties(${_target} PROPERTIES QUELVO_TEST_SUPPORT_LINKED "${_linked}")
endfunction()

# What every test program compiles with.
function(_quelvo_test_flags target)
  target_include_directories(${target} PRIVATE ${QUELVO_GENERATED_DIR})
  quelvo_warnings(${target})
  # The sanitizers check the application's code at -O1; a test program's own code compiles
  # unoptimised (about a third faster to build, and not where a test's time goes).
  if(CMAKE_BUILD_TYPE STREQUAL "Sanitize")
    target_compile_options(${target} PRIVATE -O0)
  endif()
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
#
# quelvo_unity(<target> [BUCKETS n]): with BUCKETS, a source's batch is fixed by a hash of its
# path, one of n, so a new source joins one batch and leaves every other batch as it was (cut by
# position, every batch after a new file would shift and meet names it never met). For a library
# that keeps growing; n stays fixed, about its source count over 12 when it was chosen.
set(QUELVO_UNITY_BATCH_SIZE 12)
function(quelvo_unity target)
  cmake_parse_arguments(PARSE_ARGV 1 _unity "" "BUCKETS" "")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                        UNITY_BUILD_BATCH_SIZE ${QUELVO_UNITY_BATCH_SIZE})
  if(_unity_BUCKETS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_dir ${target} SOURCE_DIR)
    foreach(_src ${_sources})
      if(NOT _src MATCHES "\\.cpp$")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH _src BASE_DIRECTORY ${_dir} OUTPUT_VARIABLE _abs)
      cmake_path(RELATIVE_PATH _abs BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE _rel)
      string(MD5 _hash "${_rel}")
      string(SUBSTRING "${_hash}" 0 6 _head)
      math(EXPR _bucket "0x${_head} % ${_unity_BUCKETS}")
      set_source_files_properties(${_src} TARGET_DIRECTORY ${target} PROPERTIES
                                  UNITY_GROUP ${target}_${_bucket})
    endforeach()
  endif()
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

# Test programs compile in smaller unity batches than the libraries (gtest's macros make a test
# file heavy), and a batch never spans two folders, so a folder's file-local names meet only
# their own folder's.
set(QUELVO_TEST_UNITY_BATCH_SIZE 8)

# Folders of one area that share one fixture set and the same run properties build one program
# (fewer links, one listing of suites): quelvo_test_program(<program> <folder>...) in
# tests/CMakeLists.txt, before the folders are added. test_<folder> stays a target that builds the
# folder's program.
function(quelvo_test_program program)
  foreach(_folder ${ARGN})
    set_property(GLOBAL PROPERTY QUELVO_TEST_PROGRAM_${_folder} ${program})
  endforeach()
endfunction()

# Registers a test program's gtest suites with CTest, one test a suite ("<program>:<Suite>"): its
# cases run in one process, as they run when a developer starts the program. A process a case
# costs a tenth of a second (more under the sanitizers) to start, load the libraries and list,
# which for the many short cases was most of a suite's time. The suites are listed when ctest
# first runs after the program was built (as gtest_discover_tests' PRE_TEST mode does).
function(_quelvo_test_suites target)
  string(REGEX REPLACE "^test_" "" _name ${target})
  set(_list "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${_include}" CONTENT
"set(_program [==[$<TARGET_FILE:${target}>]==])
set(_list [==[${_list}]==])
if(NOT EXISTS \"\${_program}\")
  add_test([==[${_name}:NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
else()
  if(NOT EXISTS \"\${_list}\" OR \"\${_program}\" IS_NEWER_THAN \"\${_list}\")
    include([==[${CMAKE_SOURCE_DIR}/cmake/QuelvoTestSuites.cmake]==])
    quelvo_write_test_suites(\"\${_program}\" ${_name} \"\${_list}\"
                             [==[${CMAKE_CURRENT_BINARY_DIR}]==] ${ARGN})
  endif()
  include(\"\${_list}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

# One test executable from every .cpp of a tests/ subfolder (or the folder's share of its area's
# program, see quelvo_test_program), registered with CTest.
# Extra arguments are libraries to link beyond gtest.
function(quelvo_test_folder name)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # Shared sources compile once in their own object library (quelvo_test_support).
  get_property(_shared GLOBAL PROPERTY QUELVO_TEST_SUPPORT_SOURCES)
  if(_shared AND _srcs)
    list(REMOVE_ITEM _srcs ${_shared})
  endif()
  if(NOT _srcs)
    return()
  endif()
  get_property(_program GLOBAL PROPERTY QUELVO_TEST_PROGRAM_${name})
  if(NOT _program)
    set(_program ${name})
  endif()
  set(_target test_${_program})
  # A folder whose tests map real windows and draw them into PNG shots sets
  # QUELVO_TEST_SCREEN_LOCK ON before calling this: its tests then run one at a time, beside other
  # folders' headless tests (a shot is drawn from the window's own render tree, not read back from
  # the X server, so other tests' load changes no pixel). Folders whose tests start the real
  # program or read the accessibility bus (whose address a started program may publish on the
  # shared display) set it to "programs": those run one at a time too, beside one in-process
  # screen test. Walks that bring their own X server, accessibility bus and simulator set it to
  # "walks": one at a time among themselves, beside the "programs" ones.
  if(QUELVO_TEST_RUN_SERIAL)
    message(FATAL_ERROR "${name}: QUELVO_TEST_RUN_SERIAL is now QUELVO_TEST_SCREEN_LOCK")
  endif()
  set(_serial)
  if(QUELVO_TEST_SCREEN_LOCK STREQUAL "programs")
    set(_serial RESOURCE_LOCK quelvo_programs)
  elseif(QUELVO_TEST_SCREEN_LOCK STREQUAL "walks")
    set(_serial RESOURCE_LOCK quelvo_walks)
  elseif(QUELVO_TEST_SCREEN_LOCK)
    set(_serial RESOURCE_LOCK quelvo_screen)
  endif()
  # A folder whose tests own state of the shared X server (its selections) sets
  # QUELVO_TEST_RESOURCE_LOCK: its tests then run one at a time, beside other folders' tests.
  if(QUELVO_TEST_RESOURCE_LOCK)
    list(APPEND _serial RESOURCE_LOCK ${QUELVO_TEST_RESOURCE_LOCK})
  endif()
  if(NOT TARGET ${_target})
    add_executable(${_target})
    target_include_directories(${_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    _quelvo_test_flags(${_target})
    if("quelvo_app" IN_LIST ARGN)
      _quelvo_test_pch_host()
      _quelvo_pch_cacheable(${_target})
      target_precompile_headers(${_target} REUSE_FROM quelvo_test_pch)
    endif()
    quelvo_unity(${_target})
    set_target_properties(${_target} PROPERTIES UNITY_BUILD_MODE GROUP
                          QUELVO_TEST_RUN_PROPERTIES "${_serial}")
    _quelvo_test_suites(${_target} ${_serial})
  else()
    # Every test of a program gets the same properties: folders that differ keep programs apart.
    get_target_property(_first ${_target} QUELVO_TEST_RUN_PROPERTIES)
    if(NOT "${_first}" STREQUAL "${_serial}")
      message(FATAL_ERROR "tests/${name} runs its tests with other properties (${_serial}) than "
                          "the rest of ${_target} (${_first}): give it a program of its own")
    endif()
  endif()
  target_sources(${_target} PRIVATE ${_srcs})
  # A program over the application library takes its machine answers (preferences store, locale)
  # from the test defaults, once per program.
  # The defaults compile once for every program (an object library), not once a program.
  get_target_property(_defaults ${_target} QUELVO_TEST_APP_DEFAULTS)
  if("quelvo_app" IN_LIST ARGN AND NOT _defaults)
    _quelvo_test_defaults_host()
    target_link_libraries(${_target} PRIVATE quelvo_app_test_defaults)
    set_target_properties(${_target} PROPERTIES QUELVO_TEST_APP_DEFAULTS ON)
  endif()
  # Batches of the folder's own files (see QUELVO_TEST_UNITY_BATCH_SIZE).
  set(_index 0)
  foreach(_src ${_srcs})
    math(EXPR _batch "${_index} / ${QUELVO_TEST_UNITY_BATCH_SIZE}")
    set_source_files_properties(${_src} TARGET_DIRECTORY ${_target} PROPERTIES
                                UNITY_GROUP ${name}_${_batch})
    math(EXPR _index "${_index} + 1")
  endforeach()
  target_link_libraries(${_target} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main)
  if(NOT _program STREQUAL name)
    # What the folder's own CMakeLists.txt and a targeted build name still works; what the
    # folder makes it depend on (a program its tests start), the program gets too.
    add_custom_target(test_${name})
    add_dependencies(test_${name} ${_target})
    # (A deferred call's arguments are read when it runs: EVAL fixes them now.)
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL _quelvo_forward_test_dependencies test_${name} ${_target})")
  endif()
endfunction()

function(_quelvo_forward_test_dependencies folder_target program_target)
  get_target_property(_deps ${folder_target} MANUALLY_ADDED_DEPENDENCIES)
  if(_deps)
    list(REMOVE_ITEM _deps ${program_target})
    if(_deps)
      add_dependencies(${program_target} ${_deps})
    endif()
  endif()
endfunction()
