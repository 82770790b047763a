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
