# Writes the script SOURCE as the std::string_view constant torvale::SYMBOL into OUTPUT, through
# the shell's WRITER; INPUT is where the text that reaches the page is put for it.
#
# The text that reaches the page is the file without the comment lines at its top and without its
# last line feed. A line "<indent>// @include NAME" stands for the script NAME (a path beside
# SOURCE, read the same way), each of its lines indented like the directive, so that a function
# that two scripts need is written once.

function(read_script path out)
  file(READ ${path} content)
  string(REGEX REPLACE "^(//[^\n]*\n)+" "" content "${content}")
  string(REGEX REPLACE "\n$" "" content "${content}")
  get_filename_component(folder ${path} DIRECTORY)
  while(content MATCHES "\n( *)// @include ([^\n]+)")
    set(directive "${CMAKE_MATCH_0}")
    set(indent "${CMAKE_MATCH_1}")
    read_script(${folder}/${CMAKE_MATCH_2} part)
    string(REPLACE "\n" "\n${indent}" part "${indent}${part}")
    # Empty lines stay empty rather than carry the indent.
    string(FIND "${part}" "\n${indent}\n" blank)
    while(NOT indent STREQUAL "" AND NOT blank EQUAL -1)
      string(REPLACE "\n${indent}\n" "\n\n" part "${part}")
      string(FIND "${part}" "\n${indent}\n" blank)
    endwhile()
    string(REPLACE "${directive}" "\n${part}" content "${content}")
  endwhile()
  set(${out} "${content}" PARENT_SCOPE)
endfunction()

read_script(${SOURCE} content)
file(WRITE ${INPUT} "${content}")
set(NAMESPACE torvale)
include(${WRITER})
