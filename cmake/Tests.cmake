# The unit tests link the shared-code library; the host tests build their own
# copy of JUCE with plug-in hosting and load the built VST3 and LV2 bundles.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
include(GoogleTest)

add_executable(PelkaDravishTests
    tests/main.cpp
    tests/helpers/TestAudioFiles.cpp
    tests/helpers/AllocationCounter.cpp
    tests/helpers/Rendering.cpp
    tests/helpers/ReferenceTraces.cpp
    tests/fuzz/FileMutator.cpp
    tests/fuzz/FuzzSeeds.cpp
    tests/fuzz/FuzzTarget.cpp
    tests/fuzz/FuzzTests.cpp
    tests/fuzz/HostileFiles.cpp)
# The unit tests mirror the layers of Source/.
foreach(layer analysis audio formats playlist state views look window)
    add_subdirectory(tests/${layer})
endforeach()

# See JUCE through the shared code's own include paths and settings, so both sides
# agree on every JUCE configuration macro (linking the modules again would compile
# JUCE a second time).
target_include_directories(PelkaDravishTests PRIVATE
    tests
    $<TARGET_PROPERTY:PelkaDravish,INCLUDE_DIRECTORIES>)
target_compile_definitions(PelkaDravishTests PRIVATE
    $<TARGET_GENEX_EVAL:PelkaDravish,$<TARGET_PROPERTY:PelkaDravish,COMPILE_DEFINITIONS>>)
target_compile_definitions(PelkaDravishTests PRIVATE PELKA_SNAPSHOT_DIR="${CMAKE_BINARY_DIR}/snapshots"
    PELKA_FUZZ_DIR="${CMAKE_BINARY_DIR}/fuzz"
    PELKA_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    PELKA_PROJECT_VERSION="${PROJECT_VERSION}")
target_link_libraries(PelkaDravishTests PRIVATE PelkaDravish GTest::gtest Threads::Threads ${CMAKE_DL_LIBS})

if(PELKA_SANITIZER STREQUAL "")
    # Counting allocations and locks means replacing operator new and wrapping the
    # pthread lock, which the sanitizers' own interceptors must own instead.
    target_compile_definitions(PelkaDravishTests PRIVATE PELKA_COUNT_ALLOCATIONS=1)
endif()

gtest_discover_tests(PelkaDravishTests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)

if(PELKA_BUILD_PLUGIN AND NOT APPLE)
    include(cmake/HostTests.cmake)
endif()

# The coverage-guided fuzzer, built only in a clang build with PELKA_SANITIZER=fuzzer.
if(PELKA_SANITIZER STREQUAL "fuzzer")
    add_executable(PelkaDravishFuzzer
        tests/fuzz/LibFuzzerTarget.cpp
        tests/fuzz/FileMutator.cpp
        tests/fuzz/FuzzSeeds.cpp
        tests/fuzz/FuzzTarget.cpp
        tests/fuzz/HostileFiles.cpp
        tests/helpers/TestAudioFiles.cpp)
    target_include_directories(PelkaDravishFuzzer PRIVATE tests $<TARGET_PROPERTY:PelkaDravish,INCLUDE_DIRECTORIES>)
    target_compile_definitions(PelkaDravishFuzzer PRIVATE
        $<TARGET_GENEX_EVAL:PelkaDravish,$<TARGET_PROPERTY:PelkaDravish,COMPILE_DEFINITIONS>>)
    target_link_libraries(PelkaDravishFuzzer PRIVATE PelkaDravish Threads::Threads ${CMAKE_DL_LIBS})
    target_link_options(PelkaDravishFuzzer PRIVATE -fsanitize=fuzzer)
endif()
