# embed_text_files(<target> <namespace> <function> FILES <file>...)
# Generates a source file that holds every listed file's text and a lookup
# function `const char* <namespace>::<function>(const char* fileName)` that
# returns the text of the file with that name (no folder), or nullptr.
function(embed_text_files target ns fn)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded.cpp")
  set(inputs "")
  foreach(f IN LISTS ARG_FILES)
    get_filename_component(abs "${f}" ABSOLUTE)
    list(APPEND inputs "${abs}")
  endforeach()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DNS=${ns} -DFN=${fn} "-DINPUTS=${inputs}"
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedTextRun.cmake"
    DEPENDS ${inputs} "${PROJECT_SOURCE_DIR}/cmake/EmbedTextRun.cmake"
    COMMENT "Embedding text files for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
