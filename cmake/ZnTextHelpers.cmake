# Helpers shared by the library, tests, benchmarks and fuzzers.

# The corpora the conformance and long-document tests and the benchmarks read
# (tests/corpora.h). The environment variable of the same name, when set,
# gives the default here and overrides the cached value when a test runs.
if(DEFINED ENV{ZNTEXT_CORPORA_DIR} AND NOT "$ENV{ZNTEXT_CORPORA_DIR}" STREQUAL "")
    set(zn_corpora_default "$ENV{ZNTEXT_CORPORA_DIR}")
else()
    get_filename_component(zn_corpora_default "${PROJECT_SOURCE_DIR}/../shared/corpora" ABSOLUTE)
endif()
set(ZNTEXT_CORPORA_DIR "${zn_corpora_default}" CACHE PATH
    "Folder of the test corpora (xmlconf, json, xml); tests that need them skip when it is missing")

function(zn_enable_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# zn_add_test(NAME name SOURCES a.cpp ... [LIBS extra ...] [NO_PLAIN_RUN])
# One GoogleTest executable; its cases are registered with CTest one by one,
# each labelled with the name of its folder (ctest -L xml). Unless
# NO_PLAIN_RUN, the whole binary runs once more as <name>.NoSimd with
# ZNTEXT_SIMD=none, on the plain paths; as one long test it is started first.
function(zn_add_test)
    cmake_parse_arguments(ARG "NO_PLAIN_RUN" "NAME" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        return()
    endif()
    find_package(GTest REQUIRED)
    include(GoogleTest)
    # The tests ask the processor-feature module themselves (it is internal).
    add_executable(${ARG_NAME} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/corelib/cpu.cpp)
    target_link_libraries(${ARG_NAME} PRIVATE zntext GTest::gtest GTest::gtest_main ${ARG_LIBS})
    target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${ARG_NAME} PRIVATE
        ZN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        ZN_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared"
        ZN_CORPORA_DIR="${ZNTEXT_CORPORA_DIR}")
    zn_enable_warnings(${ARG_NAME})
    get_filename_component(family ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    gtest_discover_tests(${ARG_NAME} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${family})
    if(NOT ARG_NO_PLAIN_RUN)
        add_test(NAME ${ARG_NAME}.NoSimd COMMAND ${ARG_NAME} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
        set_tests_properties(${ARG_NAME}.NoSimd PROPERTIES ENVIRONMENT ZNTEXT_SIMD=none LABELS ${family}
            COST 1000)
    endif()
endfunction()

# zn_add_benchmark(NAME name SOURCES a.cpp ... [LIBS extra ...] [PEERS module=DEFINE ...])
function(zn_add_benchmark)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;PEERS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE zntext benchmark::benchmark ${ARG_LIBS})
    target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${ARG_NAME} PRIVATE ZN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        ZN_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared" ZN_CORPORA_DIR="${ZNTEXT_CORPORA_DIR}")
    # PEERS module=DEFINE ...: optional peer libraries found by pkg-config;
    # each one installed is linked and announced to the code by DEFINE.
    if(ARG_PEERS)
        find_package(PkgConfig QUIET)
    endif()
    foreach(peer ${ARG_PEERS})
        string(REPLACE "=" ";" parts ${peer})
        list(GET parts 0 module)
        list(GET parts 1 define)
        if(PkgConfig_FOUND)
            pkg_check_modules(${define} QUIET IMPORTED_TARGET ${module})
        endif()
        if(${define}_FOUND)
            target_link_libraries(${ARG_NAME} PRIVATE PkgConfig::${define})
            target_compile_definitions(${ARG_NAME} PRIVATE ${define})
        endif()
    endforeach()
endfunction()

# zn_add_fuzzer(NAME name SOURCES a.cpp ...): a libFuzzer target with
# address and undefined-behaviour sanitizers (the fuzz preset builds the
# whole library with the same sanitizers).
function(zn_add_fuzzer)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE zntext ${ARG_LIBS})
    target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
endfunction()
