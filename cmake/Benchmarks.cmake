# Google Benchmark programs: built with the project, not part of the test run.
find_package(benchmark REQUIRED)

add_executable(PelkaDravishBenchmarks
    benchmarks/main.cpp
    benchmarks/ProcessorBenchmarks.cpp
    benchmarks/ViewBenchmarks.cpp
    benchmarks/EditorFrameBenchmarks.cpp
    benchmarks/FilePlaybackBenchmarks.cpp
    benchmarks/PlaylistBenchmarks.cpp
    tests/helpers/TestAudioFiles.cpp
    tests/helpers/ReferenceTraces.cpp)
target_include_directories(PelkaDravishBenchmarks PRIVATE
    tests
    $<TARGET_PROPERTY:PelkaDravish,INCLUDE_DIRECTORIES>)
target_compile_definitions(PelkaDravishBenchmarks PRIVATE
    $<TARGET_GENEX_EVAL:PelkaDravish,$<TARGET_PROPERTY:PelkaDravish,COMPILE_DEFINITIONS>>)
target_link_libraries(PelkaDravishBenchmarks PRIVATE PelkaDravish benchmark::benchmark)
