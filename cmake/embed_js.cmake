# Writes INPUT as a std::string_view constant named NAMESPACE::SYMBOL into OUTPUT; NAMESPACE is
# shell::js unless given.
if(NOT DEFINED NAMESPACE)
  set(NAMESPACE shell::js)
endif()
file(READ ${INPUT} content)
set(delim "TORVALE_JS")
string(FIND "${content}" ")${delim}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE ${OUTPUT} "#include <string_view>\nnamespace ${NAMESPACE} {\nextern const std::string_view ${SYMBOL};\nconst std::string_view ${SYMBOL} = R\"${delim}(${content})${delim}\";\n}\n")
