# qv_add_fuzz(<name> SOURCES <files...> LIBS <targets...> [SEEDS <files or folders...>]
#             [RUNS <n>] [MAX_LEN <bytes>])
# A libFuzzer target built with clang (-fsanitize=fuzzer,address,undefined) from SOURCES and
# linked with the folder libraries LIBS as they were built, plus a CTest test Fuzz.<name> that
# runs it bounded: RUNS inputs (default 20000) from a fresh corpus made of SEEDS. SOURCES may
# name reader sources of the libraries next to the entry: compiled here, they carry the
# coverage the fuzzer steers by. The program is bin/fuzz/<name>; for a long run:
#   build/bin/fuzz/<name> -jobs=6 -workers=6 -runs=1000000 <corpus folder> <seed folder>
# The resident size such a run reports includes AddressSanitizer's quarantine of freed blocks
# (256 MB by default, more in pages with its redzones and size classes); with
# ASAN_OPTIONS=quarantine_size_mb=8 what is left is the readers' own memory.
# Only in builds without sanitizers (the libraries' own sanitizer runtime would clash) and only
# when clang++ is present; otherwise nothing is added.
set(QV_FUZZ_CXX "" CACHE FILEPATH "clang++ that builds the libFuzzer targets (found on PATH if empty)")
function(qv_add_fuzz name)
  if(NOT QV_BUILD_TESTS OR NOT qv_sanitize MATCHES "^(off|0|false|no|)$")
    return()
  endif()
  if(NOT QV_FUZZ_CXX)
    find_program(QV_FUZZ_CXX_FOUND NAMES clang++ clang++-14 clang++-15 clang++-16)
    if(NOT QV_FUZZ_CXX_FOUND)
      return()
    endif()
    set(cxx ${QV_FUZZ_CXX_FOUND})
  else()
    set(cxx ${QV_FUZZ_CXX})
  endif()
  cmake_parse_arguments(F "" "RUNS;MAX_LEN" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 65536)
  endif()
  set(dir ${QV_BIN_DIR}/fuzz)
  set(out ${dir}/${name})
  set(flags -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${PROJECT_SOURCE_DIR})
  set(srcs ${PROJECT_SOURCE_DIR}/platform/testing/fuzz/fuzz_support.cpp)
  foreach(src IN LISTS F_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND srcs ${abs})
  endforeach()
  set(libs)
  foreach(lib IN LISTS F_LIBS)
    list(APPEND libs $<TARGET_FILE:${lib}>)
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${cxx} ${flags} ${srcs} ${libs} -Wl,-rpath,${QV_BIN_DIR} -Wl,-rpath-link,${QV_BIN_DIR}
            -lpthread -ldl -o ${out}
    DEPENDS ${srcs} ${F_LIBS}
    COMMENT "Building libFuzzer target ${name}"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(fuzz_${name} ALL DEPENDS ${out})

  # Each run starts from the seeds alone; what it finds stays in the work folder.
  set(work ${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name})
  set(seeds)
  foreach(seed IN LISTS F_SEEDS)
    get_filename_component(abs ${seed} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND seeds " '${abs}'")
  endforeach()
  set(script "rm -rf '${work}' && mkdir -p '${work}/corpus' '${work}/seeds' && \
for s in ${seeds}; do if [ -d \"$s\" ]; then cp \"$s\"/* '${work}/seeds/'; else cp \"$s\" '${work}/seeds/'; fi; done && \
exec '${out}' -runs=${F_RUNS} -seed=7 -max_len=${F_MAX_LEN} -rss_limit_mb=2048 -timeout=20 -keep_seed=1 \
-artifact_prefix='${work}/' '${work}/corpus' '${work}/seeds'")
  add_test(NAME Fuzz.${name} COMMAND sh -c "${script}")
  set_tests_properties(Fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
