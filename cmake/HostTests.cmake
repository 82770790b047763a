# Loads the built VST3 and LV2 bundles through JUCE's own plug-in hosting. This
# program compiles its own copy of JUCE with hosting switched on and does not link
# the shared-code library.
juce_add_console_app(PelkaDravishHostTests PRODUCT_NAME "PelkaDravishHostTests")

target_sources(PelkaDravishHostTests PRIVATE tests/host/PluginHostTests.cpp)

target_compile_definitions(PelkaDravishHostTests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    PELKA_VST3_BUNDLE="$<TARGET_FILE_DIR:PelkaDravish_VST3>/../.."
    PELKA_LV2_BUNDLE="$<TARGET_FILE_DIR:PelkaDravish_LV2>"
    PELKA_LV2_URI="${LV2_URI}")

target_link_libraries(PelkaDravishHostTests PRIVATE
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    pelka::codecs
    GTest::gtest)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(PelkaDravishHostTests PRIVATE -Wno-dangling-pointer)
endif()

add_dependencies(PelkaDravishHostTests PelkaDravish_VST3 PelkaDravish_LV2)

gtest_discover_tests(PelkaDravishHostTests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS host)

# Hosts nobody on this team wrote: Ardour's VST3 scanner, and jalv on a private
# JACK server (audio, bit for bit) and under Xvfb (the plug-in's own window).
set(PELKA_HOST_WORK "${CMAKE_BINARY_DIR}/host-tests")

add_test(NAME Host.VST3PassesArdoursScanner
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/host/vst3-ardour-scan.sh"
            "$<TARGET_FILE_DIR:PelkaDravish_VST3>/../.." "${PELKA_HOST_WORK}/vst3-scan")

add_test(NAME Host.LV2InJalvPassesAudioBitExactly
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/host/lv2-jalv-bitexact.sh"
            "$<TARGET_FILE_DIR:PelkaDravish_LV2>" "${LV2_URI}" "${PELKA_HOST_WORK}/jalv-audio")

add_test(NAME Host.LV2WindowInJalvShowsItsOwnUI
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/host/lv2-jalv-gui.sh"
            "$<TARGET_FILE_DIR:PelkaDravish_LV2>" "${LV2_URI}" "${PELKA_HOST_WORK}/jalv-window"
            "$<TARGET_FILE:PelkaDravishTests>")

add_test(NAME Host.LV2InJalvRestoresPlaylistAndSettings
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/host/lv2-jalv-state.sh"
            "$<TARGET_FILE_DIR:PelkaDravish_LV2>" "${LV2_URI}" "${PELKA_HOST_WORK}/jalv-state")

add_test(NAME Host.LV2WindowFitsJalvQt5AndGtk3AfterARestore
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/host/lv2-jalv-resize.sh"
            "$<TARGET_FILE_DIR:PelkaDravish_LV2>" "${LV2_URI}" "${PELKA_HOST_WORK}/jalv-resize")

# A JACK client that moves the JACK transport and records the plug-in's output.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PELKA_JACK REQUIRED IMPORTED_TARGET jack)
add_executable(PelkaDravishJackProbe tests/host/jack_transport_probe.c)
target_link_libraries(PelkaDravishJackProbe PRIVATE PkgConfig::PELKA_JACK)

add_test(NAME Host.LV2InJalvFollowsJackTransportToTheSample
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/host/lv2-jalv-dawsync.sh"
            "$<TARGET_FILE_DIR:PelkaDravish_LV2>" "${LV2_URI}" "${PELKA_HOST_WORK}/jalv-dawsync"
            "$<TARGET_FILE:PelkaDravishJackProbe>")

# Ardour 7 headless, the LV2 and the VST3: a test signal through the plug-in, DAW-sync
# renders by its own exporter, the state through its project, and a few exports in a
# row (scripts/ardour-exports.sh runs a hundred).
add_test(NAME Host.LV2InArdourRendersAndSavesExactly
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/host/ardour-export.sh" lv2
            "$<TARGET_FILE_DIR:PelkaDravish_LV2>" "${LV2_URI}" "${PELKA_HOST_WORK}/ardour" 3)
add_test(NAME Host.VST3InArdourRendersAndSavesExactly
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/host/ardour-export.sh" vst3
            "$<TARGET_FILE_DIR:PelkaDravish_VST3>/../.." PelkaDravish "${PELKA_HOST_WORK}/ardour-vst3" 2)

# The stand-alone app's report from the command line, without a display.
add_test(NAME Host.StandaloneReportsFromTheCommandLine
    COMMAND bash "${CMAKE_SOURCE_DIR}/tests/host/standalone-report.sh"
            "$<TARGET_FILE:PelkaDravish_Standalone>" "${PELKA_HOST_WORK}/standalone-report")

set_tests_properties(Host.VST3PassesArdoursScanner Host.LV2InJalvPassesAudioBitExactly
                     Host.LV2WindowInJalvShowsItsOwnUI Host.LV2InJalvRestoresPlaylistAndSettings
                     Host.LV2WindowFitsJalvQt5AndGtk3AfterARestore
                     Host.LV2InJalvFollowsJackTransportToTheSample
    PROPERTIES LABELS host TIMEOUT 240)
# An export that hangs waits out its 30 s before it is tried again.
set_tests_properties(Host.LV2InArdourRendersAndSavesExactly Host.VST3InArdourRendersAndSavesExactly
    PROPERTIES LABELS host TIMEOUT 600)
