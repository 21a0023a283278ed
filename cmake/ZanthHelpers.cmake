# Helpers that every module, test, fuzz target and benchmark goes through, so
# they all build the same way. Targets named in DEPS are full CMake target
# names (zanth_json, zanth::onig, CURL::libcurl, ...).

# One precompiled header shared by every module (REUSE_FROM). Reuse is only
# valid when flags match, which is why flags are set globally, not per target.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pch/empty.cpp CONTENT "// holder for precompiled headers\n")
add_library(zanth_pch OBJECT ${PROJECT_BINARY_DIR}/pch/empty.cpp)
set_target_properties(zanth_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(zanth_pch PRIVATE nlohmann_json::nlohmann_json)
target_precompile_headers(zanth_pch PRIVATE
  <nlohmann/json.hpp> <string> <string_view> <vector> <map> <optional>
  <memory> <cstdint> <functional> <algorithm>)

# zanth_module(<name> SOURCES src... [DEPS target...] [PUBLIC_DEPS target...])
#
# Static, position-independent library zanth_<name> (it ends up inside
# libzanthagent.so). Sources include each other from src/ ("json/reader.h")
# and the public C header from include/. DEPS and PUBLIC_DEPS are both linked
# PUBLIC, so whoever links the module (a test, the shared library) gets its
# whole dependency closure; PUBLIC_DEPS is the place for libraries that the
# module's own headers expose, DEPS for everything else.
function(zanth_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPS;PUBLIC_DEPS")
  set(t zanth_${name})
  add_library(${t} STATIC ${arg_SOURCES})
  set_target_properties(${t} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${t} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_compile_features(${t} PUBLIC cxx_std_20)
  target_link_libraries(${t} PUBLIC ${arg_DEPS} ${arg_PUBLIC_DEPS})
  target_precompile_headers(${t} REUSE_FROM zanth_pch)
endfunction()

# Test-side precompiled header: gtest/gmock plus the common headers.
if(ZANTH_BUILD_TESTS)
  add_library(zanth_test_pch OBJECT ${PROJECT_BINARY_DIR}/pch/empty.cpp)
  target_link_libraries(zanth_test_pch PRIVATE GTest::gmock nlohmann_json::nlohmann_json)
  target_precompile_headers(zanth_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <string> <string_view>
    <vector> <map> <optional> <memory> <cstdint> <functional> <algorithm>)
  if(ZANTH_TEST_OPTIMIZE)
    target_compile_options(zanth_test_pch PRIVATE ${ZANTH_TEST_OPTIMIZE})
  endif()
endif()

# zanth_test(<name> SOURCES src... [DEPS target...] [LABELS label...])
#
# GoogleTest executable test_<name> (gmock_main provides main). Its cases are
# listed at ctest time (DISCOVERY_MODE PRE_TEST), so the listing runs with the
# same environment as the tests, sanitizer options included. LABELS become the
# CTest labels of every case; executables labelled "tsan" are the ones the
# ThreadSanitizer stage of scripts/test builds (target zanth_tsan_tests) and runs.
if(ZANTH_BUILD_TESTS)
  add_custom_target(zanth_tsan_tests)
endif()
function(zanth_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPS;LABELS")
  set(t test_${name})
  add_executable(${t} ${arg_SOURCES})
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${t} PRIVATE ${arg_DEPS} GTest::gmock_main)
  target_precompile_headers(${t} REUSE_FROM zanth_test_pch)
  if(ZANTH_TEST_OPTIMIZE)
    # Same flags as the precompiled header it reuses.
    target_compile_options(${t} PRIVATE ${ZANTH_TEST_OPTIMIZE})
  endif()
  if(arg_LABELS)
    gtest_discover_tests(${t} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${arg_LABELS}")
  else()
    gtest_discover_tests(${t} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
  if("tsan" IN_LIST arg_LABELS)
    add_dependencies(zanth_tsan_tests ${t})
  endif()
endfunction()

# zanth_fuzz(<name> SOURCES src... [DEPS target...])
#
# Fuzz target fuzz_<name> defining LLVMFuzzerTestOneInput. With g++ (engine
# off) it links fuzz/replay_main.cpp and the CTest test fuzz_<name> replays
# every file of fuzz/corpus/<name>/. With clang and ZANTH_FUZZ_ENGINE it links
# libFuzzer and the same test runs the corpus once (-runs=0).
function(zanth_fuzz name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEPS")
  set(t fuzz_${name})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(SEND_ERROR "fuzz target ${name}: create ${corpus}/ (a .keep file is enough)")
  endif()
  add_executable(${t} ${arg_SOURCES})
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${t} PRIVATE ${arg_DEPS})
  if(ZANTH_TEST_OPTIMIZE)
    target_compile_options(${t} PRIVATE ${ZANTH_TEST_OPTIMIZE})
  endif()
  if(ZANTH_FUZZ_ENGINE)
    target_link_options(${t} PRIVATE -fsanitize=fuzzer)
    add_test(NAME ${t} COMMAND ${t} -runs=0 ${corpus})
  else()
    target_sources(${t} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    add_test(NAME ${t} COMMAND ${t} ${corpus})
  endif()
endfunction()

# zanth_bench(<name> SOURCES src... [DEPS target...] [NO_MAIN])
#
# Google Benchmark executable bench_<name>; NO_MAIN when a source defines
# main() itself. Built, never run by scripts/test.
function(zanth_bench name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_MAIN" "" "SOURCES;DEPS")
  set(t bench_${name})
  add_executable(${t} ${arg_SOURCES})
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  if(arg_NO_MAIN)
    target_link_libraries(${t} PRIVATE ${arg_DEPS} benchmark::benchmark)
  else()
    target_link_libraries(${t} PRIVATE ${arg_DEPS} benchmark::benchmark_main)
  endif()
endfunction()

# zanth_release_only(<target>...): the demo's programs and the soak need one build only, the one
# without a sanitizer (scripts/run and scripts/soak use the release tree; tests/exports runs the same
# library paths under the sanitizers). A sanitizer build leaves them out of `all`; they can still be
# built by name there.
function(zanth_release_only)
  if(ZANTH_SANITIZE)
    set_target_properties(${ARGN} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# zanth_java_classes(<target> <classes dir> <sources>...): compiles the Java sources for Java 17
# into the classes directory (warnings are errors), as a target built by default. Needs
# find_package(Java) first.
function(zanth_java_classes name classes)
  set(stamp ${classes}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${classes}
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 17 -Xlint:all -Werror -d ${classes} ${ARGN}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARGN}
    COMMENT "Compiling the Java classes of ${name}")
  add_custom_target(${name} ALL DEPENDS ${stamp})
endfunction()
