# Writes the opening comment of SOURCE (its first run of "//" lines, slashes removed) to OUTPUT
# as a C++ raw string literal: a program's --help is then its source's header comment.
file(READ "${SOURCE}" text)
string(REGEX MATCH "^(//[^\n]*\n)+" block "${text}")
string(REGEX REPLACE "//[ ]?([^\n]*\n)" "\\1" help "${block}")
file(WRITE "${OUTPUT}.tmp" "R\"HELP(${help})HELP\"\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
