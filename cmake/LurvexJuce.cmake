# Compiles JUCE's modules once into two static libraries:
#   lurvex_juce_base : juce_core, juce_events, juce_data_structures, juce_audio_basics
#                      (everything the headless core may use)
#   lurvex_juce_gui  : graphics, GUI, audio devices, formats, processors and utils
# JUCE's own module targets are INTERFACE libraries that bring their sources (and those of every
# module they depend on) into each target that links them, so linking them directly would compile
# JUCE again for every executable. Here each module's sources, include paths and definitions are
# copied once into the library that owns it.

set(LURVEX_JUCE_CONFIG
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

function(lurvex_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEPENDS" ${ARGN})
    add_library(${name} STATIC)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_features(${name} PUBLIC cxx_std_17)
    target_compile_definitions(${name} PUBLIC ${LURVEX_JUCE_CONFIG})
    # JUCE's own headers warn under GCC 12 at -O3; never make those errors. -O2 is as fast for
    # what the program does with JUCE and compiles its large unity files much sooner.
    target_compile_options(${name} PRIVATE -w $<$<CONFIG:Release>:-O2>)
    foreach(module IN LISTS ARG_MODULES)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        get_target_property(includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(defs ${module} INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(links ${module} INTERFACE_LINK_LIBRARIES)
        target_sources(${name} PRIVATE ${sources})
        target_include_directories(${name} SYSTEM PUBLIC ${includes})
        if(defs)
            target_compile_definitions(${name} PUBLIC ${defs})
        endif()
        foreach(lib IN LISTS links)
            # Other JUCE modules live in their own library; keep system libraries and header sets.
            if(lib MATCHES "^(juce::)?juce_(core|events|data_structures|audio_basics|graphics|gui_basics|gui_extra|audio_devices|audio_formats|audio_processors|audio_utils)$")
                continue()
            endif()
            target_link_libraries(${name} PUBLIC ${lib})
        endforeach()
    endforeach()
    if(ARG_DEPENDS)
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    endif()
endfunction()

lurvex_add_juce_library(lurvex_juce_base
    MODULES juce_core juce_events juce_data_structures juce_audio_basics)

if(NOT LURVEX_CORE_ONLY)
    lurvex_add_juce_library(lurvex_juce_gui
        MODULES juce_graphics juce_gui_basics juce_gui_extra juce_audio_devices juce_audio_formats
                juce_audio_processors juce_audio_utils
        DEPENDS lurvex_juce_base)

    # A JACK patchbay lists the program under its own name rather than JUCE's default client
    # name. Set on the one source that reads it, so nothing else in JUCE is rebuilt for it.
    get_target_property(LURVEX_JUCE_DEVICE_SOURCES juce_audio_devices INTERFACE_SOURCES)
    set_source_files_properties(${LURVEX_JUCE_DEVICE_SOURCES} PROPERTIES
        COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"Lurvex 4\"")

    # Debian's JUCE decodes PNG and JPEG with the system libraries.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(lurvex_juce_gui PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endif()
