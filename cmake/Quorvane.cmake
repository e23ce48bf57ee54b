# qv_add_tests(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program for a folder and registers its tests with CTest. The program
# links what LIBS names and the shared test main; the layering test lets its files include
# exactly that. Each test is labelled with its program's name (ctest -L storage_tests).
# Tests run with Qt's offscreen platform and never need a display.
function(qv_add_tests name)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Tests that read their data or build from the sources find the tree here.
  target_compile_definitions(${name} PRIVATE QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} qv_test_main)
  set_target_properties(${name} PROPERTIES QV_TEST_PROGRAM ON)
  # Sanitizer builds pass leak suppressions for system libraries (child programs inherit them).
  set(lsan "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "${lsan}" TIMEOUT 300 LABELS ${name})
endfunction()

# qv_add_subfolder_library(<name> [ORDER <subs...>] [EXCLUDE <subs...>])
# A folder built as one library from the .cpp files of its sub-folders (blocks/, units/, ...;
# never their tests/, fuzz/ or testing/). EXCLUDE names sub-folders that build something else
# (an executable, test support). ORDER lists the sub-folders lowest first and must name each of
# them once: a sub-folder's code may include only those before it (scripts/check_layering.py);
# without ORDER the sub-folders are taken by name. Sets <name>_SUBDIRS in the caller's scope:
# the sub-folders of the library, in order. An include that runs back up the order stays only
# where qv_allow_upward_include names it with its reason.
function(qv_add_subfolder_library name)
  cmake_parse_arguments(S "" "" "ORDER;EXCLUDE" ${ARGN})
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(all)
  foreach(entry IN LISTS entries)
    get_filename_component(sub ${entry} NAME)
    if(IS_DIRECTORY ${entry} AND NOT sub MATCHES "^(tests|fuzz|testing)$")
      list(APPEND all ${sub})
    endif()
  endforeach()
  list(SORT all)
  if(S_ORDER)
    set(sorted_order ${S_ORDER})
    list(SORT sorted_order)
    if(NOT sorted_order STREQUAL all)
      message(FATAL_ERROR "${name}: the sub-folder order (${S_ORDER}) must name each of the "
                          "sub-folders (${all}) once")
    endif()
    set(all ${S_ORDER})
    set_property(DIRECTORY PROPERTY QV_SUBFOLDER_ORDER ${S_ORDER})
  endif()
  set(subs ${all})
  if(S_EXCLUDE)
    list(REMOVE_ITEM subs ${S_EXCLUDE})
  endif()
  set(sources)
  foreach(sub IN LISTS subs)
    file(GLOB sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND sources ${sub_sources})
  endforeach()
  add_library(${name} ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  set(${name}_SUBDIRS ${subs} PARENT_SCOPE)
endfunction()

# qv_add_subfolder_tests(<name> LIBS <targets...> [PATTERN <glob>] [RESOURCES <files...>])
# One test program <name>_<sub>_tests for each sub-folder of <name>_SUBDIRS whose tests/ has
# files matching PATTERN (default *_test.cpp). RESOURCES are resource scripts relative to the
# sub-folder (@SUB@ stands for its name); those that exist are compiled into its program.
# Sets <name>_TEST_SUBDIRS in the caller's scope: the sub-folders that got a program.
function(qv_add_subfolder_tests name)
  if(NOT QV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(S "" "PATTERN" "LIBS;RESOURCES" ${ARGN})
  if(NOT S_PATTERN)
    set(S_PATTERN *_test.cpp)
  endif()
  set(made)
  foreach(sub IN LISTS ${name}_SUBDIRS)
    file(GLOB sub_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/tests/${S_PATTERN})
    if(NOT sub_tests)
      continue()
    endif()
    qv_add_tests(${name}_${sub}_tests SOURCES ${sub_tests} LIBS ${S_LIBS})
    foreach(rc IN LISTS S_RESOURCES)
      string(REPLACE "@SUB@" "${sub}" rc "${rc}")
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/${rc})
        qv_add_resources(${name}_${sub}_tests ${sub}/${rc})
      endif()
    endforeach()
    list(APPEND made ${sub})
  endforeach()
  set(${name}_TEST_SUBDIRS ${made} PARENT_SCOPE)
endfunction()

# qv_add_subfolder_fuzz(<name> LIBS <targets...> [RUNS <n>] [WITH_SOURCES])
# A bounded libFuzzer run (qv_add_fuzz) for each <sub>/fuzz/*_fuzz.cpp of <name>_SUBDIRS, named
# <name>_<stem> and seeded from <sub>/fuzz/seeds/<stem> when that folder exists. WITH_SOURCES
# compiles the sub-folder's own sources into the target, so that the fuzzer steers by them.
function(qv_add_subfolder_fuzz name)
  cmake_parse_arguments(S "WITH_SOURCES" "RUNS" "LIBS" ${ARGN})
  foreach(sub IN LISTS ${name}_SUBDIRS)
    file(GLOB sub_fuzz CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/fuzz/*_fuzz.cpp)
    set(own)
    if(S_WITH_SOURCES)
      file(GLOB own CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    endif()
    foreach(src IN LISTS sub_fuzz)
      get_filename_component(stem ${src} NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" stem ${stem})
      set(seeds)
      if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/fuzz/seeds/${stem})
        set(seeds SEEDS ${sub}/fuzz/seeds/${stem})
      endif()
      qv_add_fuzz(${name}_${stem} SOURCES ${src} ${own} LIBS ${S_LIBS} ${seeds} RUNS ${S_RUNS})
    endforeach()
  endforeach()
endfunction()

# qv_allow_upward_include(<file> <sub-folder> <reason>)
# Lets <file> (relative to the current folder) include from <sub-folder>, which comes after its
# own sub-folder in the order of qv_add_subfolder_library. The reason is for the reader.
function(qv_allow_upward_include file sub reason)
  set_property(DIRECTORY APPEND PROPERTY QV_SUBFOLDER_UPWARD "${file}>${sub}")
endfunction()
