# Shared helpers: every deliverable is one target named after it, and every
# folder keeps its tests beside it. Nothing is installed: the box runs from the build
# tree with its stand-ins and simulated board (scripts/run-box.sh).

# box_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A shared library whose file carries the deliverable's name (libfwk.so for libfwk).
function(box_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# box_program(<name> SOURCES ... [LIBS ...])
function(box_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# box_test(<name> LABEL unit|loopback|process|cron SOURCES ... [LIBS ...] [INCLUDES ...]
#          [PROPERTIES ...])
# One GoogleTest program; its cases are found when the tests run, so a test
# program that cannot start shows up as a failed test, not a build error. INCLUDES
# are further folders of its headers (another library's mocks), given here so that
# nothing names the target when the tests are not built. PROPERTIES are further test
# properties of every case (a longer TIMEOUT, a RESOURCE_LOCK).
function(box_test name)
    if(NOT BOX_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS;INCLUDES;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120 ${ARG_PROPERTIES}
        ENVIRONMENT "BOX_BIN_DIR=${PROJECT_BINARY_DIR}/bin")
endfunction()
