# Script mode: writes one C++ file holding the bytes of IN as a string_view.
file(READ "${IN}" content HEX)
string(LENGTH "${content}" hexlen)
math(EXPR nbytes "${hexlen} / 2")
# Emit as a char array of hex escapes: exact bytes, no delimiter clashes.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${content}")
string(REGEX REPLACE "((('\\\\x[0-9a-f][0-9a-f]',)){24})" "\\1\n  " body "${body}")
file(WRITE "${OUT}" "// Generated from ${IN}\n#include <string_view>\nnamespace ${NS} {\nnamespace {\nconst char kBytes[] = {\n  ${body}'\\0'};\n}\nextern const std::string_view ${SYM};\nconst std::string_view ${SYM}(kBytes, ${nbytes});\n}\n")
