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
