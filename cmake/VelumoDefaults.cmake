# Settings every Velumo target shares: warnings, sanitizers, Qt string strictness.
function(velumo_target_defaults target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
        -Wfloat-conversion -Wimplicit-fallthrough)
    if(VELUMO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE
        QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_KEYWORDS)
    if(VELUMO_SANITIZE)
        string(REPLACE ";" "," _san "${VELUMO_SANITIZE}")
        target_compile_options(${target} PRIVATE -fsanitize=${_san} -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=${_san})
        if("undefined" IN_LIST VELUMO_SANITIZE)
            # Undefined behaviour ends the program, so that it fails its test instead of printing a
            # line nobody reads. (clang's `undefined` includes float-cast-overflow: a real number
            # out of an integer's range.)
            target_compile_options(${target} PRIVATE -fno-sanitize-recover=undefined)
            target_link_options(${target} PRIVATE -fno-sanitize-recover=undefined)
        endif()
    endif()
    if(VELUMO_FUZZ)
        # Coverage for libFuzzer in every library; a finding of a sanitizer stops the run. clang 14
        # could not emit the function-type check of UBSan for coroutines ("Cannot represent a difference
        # across sections") together with coverage, so that one check is left out.
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link -fno-sanitize-recover=all
                                                 -fno-sanitize=function)
        target_link_options(${target} PRIVATE -fno-sanitize-recover=all)
    endif()
endfunction()

# velumo_set_test_environment(test [VAR=value ...])
# The environment every test runs in: offscreen, UTC, the C locale, the test data, and for the asan
# preset the leak suppressions and the stack trace of undefined behaviour (which ends the program).
# Entries given here come after these and win (e.g. TZ=Europe/Berlin).
function(velumo_set_test_environment test)
    set(_environment
        QT_QPA_PLATFORM=offscreen TZ=UTC LC_ALL=C.UTF-8
        VELUMO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data VELUMO_SOURCE_DIR=${PROJECT_SOURCE_DIR}
        LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1
        ${ARGN})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${_environment}")
endfunction()

# velumo_add_test(name SOURCES a.cpp ... LIBS lib ... [LABELS x] [SERIAL] [TIMEOUT s] [ENVIRONMENT VAR=value ...])
function(velumo_add_test name)
    cmake_parse_arguments(T "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} velumo_testsupport Qt6::Test)
    velumo_target_defaults(${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set_tests_properties(${name} PROPERTIES
        LABELS "${_folder};${T_LABELS}"
        TIMEOUT ${T_TIMEOUT})
    velumo_set_test_environment(${name} ${T_ENVIRONMENT})
    if(T_SERIAL)
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()

# velumo_add_feature_module(name SOURCES a.cpp ... LIBS lib ...)
# A feature module is a shared object that the application loads on first use (platform/feature_module.h),
# so that the start-up does not map the heavy Qt modules it links (multimedia, Bluetooth, charts, ...). It
# builds as bin/libvelumo_<name>_module.so next to the executable and the tests. It links only its own
# sources and Qt (or other shared libraries), never a velumo_* static library: a second copy of one
# would carry its own statics. What it shares with the application goes through a header-only interface
# and one exported factory function (extern "C", Q_DECL_EXPORT); everything else stays hidden.
function(velumo_add_feature_module name)
    cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
    set(_target velumo_${name}_module)
    add_library(${_target} MODULE ${M_SOURCES})
    target_link_libraries(${_target} PRIVATE ${M_LIBS})
    target_include_directories(${_target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    set_target_properties(${_target} PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        AUTOMOC ON)
    velumo_target_defaults(${_target})
    set_property(GLOBAL APPEND PROPERTY VELUMO_FEATURE_MODULES ${_target})
endfunction()
