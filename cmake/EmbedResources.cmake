# Embeds files into the program as named byte arrays, with the same interface as JUCE's binary
# data (a namespace holding `name`/`nameSize` per file, namedResourceList, getNamedResource, ...).
#
# The bytes are assembled with `.incbin` into one object per set of files, instead of one
# generated C++ source per file that the compiler has to parse as text: a few hundred presets,
# images and fonts then cost three small compile steps instead of hundreds of large ones.
#
# Used two ways: included by the project, it defines lurvex_embed_resources(); run as a script
# (cmake -P) at build time, it writes the header, the lookup source and the assembly source.

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.22)

    # Inputs: EMBED_NAMESPACE, EMBED_HEADER, EMBED_LIST (one path a line), EMBED_OUT_DIR.
    file(STRINGS "${EMBED_LIST}" files ENCODING UTF-8)

    set(header "// Generated at build time from the files it embeds; do not edit.\n#pragma once\n\n")
    string(APPEND header "namespace ${EMBED_NAMESPACE}\n{\n")
    set(source "// Generated at build time from the files it embeds; do not edit.\n")
    string(APPEND source "#include \"${EMBED_HEADER}\"\n#include <cstring>\n\n")
    set(assembly "/* Generated at build time from the files it embeds; do not edit. */\n")
    string(APPEND assembly "    .section .rodata\n")
    set(externs "")
    set(definitions "")
    set(names "")
    set(originals "")
    set(lookups "")
    set(used_names "")
    set(index 0)
    foreach(path IN LISTS files)
        if(path STREQUAL "")
            continue()
        endif()
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "Embedded resource ${path} does not exist")
        endif()
        get_filename_component(file_name "${path}" NAME)
        string(MAKE_C_IDENTIFIER "${file_name}" name)
        # Two files that only differ in characters an identifier cannot hold get distinct names.
        set(unique "${name}")
        set(suffix 2)
        while(unique IN_LIST used_names)
            set(unique "${name}${suffix}")
            math(EXPR suffix "${suffix} + 1")
        endwhile()
        set(name "${unique}")
        list(APPEND used_names "${name}")

        file(SIZE "${path}" size)
        set(symbol "lurvex_embedded_${EMBED_NAMESPACE}_${index}")
        string(REPLACE "\\" "\\\\" asm_path "${path}")
        string(REPLACE "\"" "\\\"" asm_path "${asm_path}")
        string(APPEND assembly "    .global ${symbol}\n    .type ${symbol}, @object\n    .balign 16\n")
        string(APPEND assembly "${symbol}:\n    .incbin \"${asm_path}\"\n    .byte 0\n")
        string(APPEND assembly "    .size ${symbol}, . - ${symbol}\n")

        string(APPEND header "    extern const char* ${name};\n    const int ${name}Size = ${size};\n\n")
        string(APPEND externs "extern \"C\" const char ${symbol}[];\n")
        string(APPEND definitions "const char* ${EMBED_NAMESPACE}::${name} = ${symbol};\n")
        string(APPEND names "    \"${name}\",\n")
        string(REPLACE "\\" "\\\\" c_file_name "${file_name}")
        string(REPLACE "\"" "\\\"" c_file_name "${c_file_name}")
        string(APPEND originals "    \"${c_file_name}\",\n")
        string(APPEND lookups "    { ${symbol}, ${size} },\n")
        math(EXPR index "${index} + 1")
    endforeach()
    string(APPEND assembly "    .section .note.GNU-stack,\"\",@progbits\n")

    string(APPEND header "    extern const char* namedResourceList[];\n")
    string(APPEND header "    extern const char* originalFilenames[];\n")
    string(APPEND header "    const int namedResourceListSize = ${index};\n\n")
    string(APPEND header "    // The data of the resource with this name, or nullptr (and size 0) when there is none.\n")
    string(APPEND header "    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);\n")
    string(APPEND header "    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n")
    string(APPEND header "}\n")

    string(APPEND source "${externs}\n${definitions}\n")
    string(APPEND source "namespace\n{\n    struct Entry { const char* data; int size; };\n")
    if(index EQUAL 0)
        string(APPEND source "    const Entry entries[1] = { { nullptr, 0 } };\n}\n\n")
        string(APPEND source "const char* ${EMBED_NAMESPACE}::namedResourceList[1] = { nullptr };\n")
        string(APPEND source "const char* ${EMBED_NAMESPACE}::originalFilenames[1] = { nullptr };\n\n")
    else()
        string(APPEND source "    const Entry entries[] =\n    {\n${lookups}    };\n}\n\n")
        string(APPEND source "const char* ${EMBED_NAMESPACE}::namedResourceList[] =\n{\n${names}};\n\n")
        string(APPEND source "const char* ${EMBED_NAMESPACE}::originalFilenames[] =\n{\n${originals}};\n\n")
    endif()
    string(APPEND source "const char* ${EMBED_NAMESPACE}::getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)\n{\n")
    string(APPEND source "    for (int i = 0; i < namedResourceListSize; ++i)\n")
    string(APPEND source "        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n")
    string(APPEND source "        {\n            dataSizeInBytes = entries[i].size;\n            return entries[i].data;\n        }\n\n")
    string(APPEND source "    dataSizeInBytes = 0;\n    return nullptr;\n}\n\n")
    string(APPEND source "const char* ${EMBED_NAMESPACE}::getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n{\n")
    string(APPEND source "    for (int i = 0; i < namedResourceListSize; ++i)\n")
    string(APPEND source "        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n")
    string(APPEND source "            return originalFilenames[i];\n\n    return nullptr;\n}\n")

    # Written only when different, so an unchanged set of files recompiles nothing.
    foreach(pair "header;${EMBED_HEADER}" "source;embedded.cpp" "assembly;embedded.S")
        list(GET pair 0 variable)
        list(GET pair 1 out_name)
        file(CONFIGURE OUTPUT "${EMBED_OUT_DIR}/${out_name}" CONTENT "${${variable}}" @ONLY)
    endforeach()
    return()
endif()

set(LURVEX_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# lurvex_embed_resources(<target> NAMESPACE <ns> HEADER_NAME <header> FILES <file>... [DEPENDS <dep>...])
# Makes a static library <target> holding the files; its header is on the target's include path.
# DEPENDS names what makes the files, when they are generated at build time.
function(lurvex_embed_resources target)
    cmake_parse_arguments(ARG "" "NAMESPACE;HEADER_NAME" "FILES;DEPENDS" ${ARGN})
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embed_${target}")
    file(MAKE_DIRECTORY "${out_dir}")
    list(JOIN ARG_FILES "\n" file_lines)
    # Rewritten only when the list changes.
    file(CONFIGURE OUTPUT "${out_dir}/files.txt" CONTENT "${file_lines}\n" @ONLY)

    set(outputs "${out_dir}/${ARG_HEADER_NAME}" "${out_dir}/embedded.cpp" "${out_dir}/embedded.S")
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -DEMBED_NAMESPACE=${ARG_NAMESPACE} -DEMBED_HEADER=${ARG_HEADER_NAME}
                "-DEMBED_LIST=${out_dir}/files.txt" "-DEMBED_OUT_DIR=${out_dir}" -P "${LURVEX_EMBED_SCRIPT}"
        # The script leaves unchanged outputs alone; touch them so the step is not run again.
        COMMAND ${CMAKE_COMMAND} -E touch_nocreate ${outputs}
        DEPENDS "${out_dir}/files.txt" "${LURVEX_EMBED_SCRIPT}" ${ARG_FILES} ${ARG_DEPENDS}
        COMMENT "Embedding ${ARG_NAMESPACE}"
        VERBATIM)

    add_library(${target} STATIC "${out_dir}/embedded.cpp" "${out_dir}/embedded.S")
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${target} PUBLIC "${out_dir}")
    # The assembler reads the files themselves: rebuild its object when one changes.
    set_source_files_properties("${out_dir}/embedded.S" PROPERTIES OBJECT_DEPENDS "${ARG_FILES}")
endfunction()
