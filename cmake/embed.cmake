# Files carried in the tool as bytes: the preview page's script and style,
# and the web page's core in WebAssembly, scripts, style, elements and
# examples. Included by the build, this defines embed_files(); run as a
# script, it writes the source:
#   cmake -DOUT=... -DHEADER=... -DPARTS=NAME=FILE|... [-DEXAMPLES=FILE|...] -P embed.cmake
# Each part becomes `std::string_view NAME()`, which HEADER declares; the
# examples become web_examples().

if(NOT CMAKE_SCRIPT_MODE_FILE)
  # embed_files(OUT HEADER header PARTS NAME=FILE... [EXAMPLES FILE...] [DEPENDS target...]):
  # OUT made from the files, relative ones in the current source folder, and
  # made again when one of them changes.
  function(embed_files out)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "HEADER" "PARTS;EXAMPLES;DEPENDS")
    set(parts "")
    set(files ${arg_EXAMPLES})
    foreach(part IN LISTS arg_PARTS)
      string(REGEX MATCH "^([a-z_]+)=(.+)$" matched "${part}")
      cmake_path(ABSOLUTE_PATH CMAKE_MATCH_2 BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE file)
      list(APPEND parts "${CMAKE_MATCH_1}=${file}")
      list(APPEND files "${file}")
    endforeach()
    # Lists go to the script joined by "|", which no path here holds.
    list(JOIN parts "|" part_list)
    list(JOIN arg_EXAMPLES "|" example_list)
    add_custom_command(OUTPUT "${out}"
      COMMAND "${CMAKE_COMMAND}" "-DOUT=${out}" "-DHEADER=${arg_HEADER}" "-DPARTS=${part_list}"
              "-DEXAMPLES=${example_list}" -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
      DEPENDS ${arg_DEPENDS} ${files} "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
      COMMENT "Embedding ${arg_HEADER}'s files"
      VERBATIM)
  endfunction()
  return()
endif()

# Bytes, not string literals: nothing in a file needs escaping, and the
# compiler meets no limit on a literal's length.
function(byte_array file variable)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${variable} "${bytes}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" PARTS "${PARTS}")
string(REPLACE "|" ";" EXAMPLES "${EXAMPLES}")
set(arrays "")
set(functions "")
foreach(part IN LISTS PARTS)
  string(REPLACE "=" ";" part "${part}")
  list(GET part 0 name)
  list(GET part 1 file)
  byte_array("${file}" bytes)
  string(APPEND arrays "const unsigned char k_${name}[] = {${bytes}};\n")
  string(APPEND functions "std::string_view ${name}() { return view(k_${name}, sizeof k_${name}); }\n")
endforeach()

if(EXAMPLES)
  set(examples "")
  set(index 0)
  foreach(file IN LISTS EXAMPLES)
    byte_array("${file}" bytes)
    get_filename_component(name "${file}" NAME)
    string(APPEND arrays "const unsigned char k_example${index}[] = {${bytes}};\n")
    string(APPEND examples "      {\"${name}\", view(k_example${index}, sizeof k_example${index})},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND functions "
std::span<const WebExample> web_examples() {
  static const WebExample kExamples[] = {
${examples}  };
  return kExamples;
}
")
endif()

file(WRITE "${OUT}.new" "// Made by cmake/embed.cmake from the files it names: do not edit.
#include \"${HEADER}\"

namespace vl {

namespace {

std::string_view view(const unsigned char* bytes, size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

${arrays}
}  // namespace

${functions}
}  // namespace vl
")
# Unchanged parts leave the source as it was, and the tool unbuilt.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
