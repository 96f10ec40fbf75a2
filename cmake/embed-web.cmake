# Writes OUT, the C++ source that carries the web page's parts into the
# tool: the core in WebAssembly, the page's scripts, style and
# elements (PARTS, each NAME=FILE) and the examples (EXAMPLES, files).
#   cmake -DOUT=... -DPARTS=NAME=FILE|... -DEXAMPLES=FILE|... -P embed-web.cmake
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

set(examples "")
set(index 0)
foreach(file IN LISTS EXAMPLES)
  byte_array("${file}" bytes)
  get_filename_component(name "${file}" NAME)
  string(APPEND arrays "const unsigned char k_example${index}[] = {${bytes}};\n")
  string(APPEND examples "      {\"${name}\", view(k_example${index}, sizeof k_example${index})},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUT}.new" "// Made by cmake/embed-web.cmake from the web page's files: do not edit.
#include \"web/web_assets.h\"

namespace vl {

namespace {

std::string_view view(const unsigned char* bytes, size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

${arrays}
}  // namespace

${functions}
std::span<const WebExample> web_examples() {
  static const WebExample kExamples[] = {
${examples}  };
  return kExamples;
}

}  // namespace vl
")
# Unchanged parts leave the source as it was, and the tool unbuilt.
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
