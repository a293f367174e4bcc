# Character classes, the number grammar, strings and names, the tokenizer (objects and content
# streams, with inline images), classic cross-reference sections, UTF-8 and UTF-16BE; CountingSink.h (header only)
# is the output end both writers share.
list(APPEND VM_PDFSYNTAX_SOURCES
  CharClass.cpp
  InlineImage.cpp
  Number.cpp
  StreamData.cpp
  Strings.cpp
  Tokenizer.cpp
  Unicode.cpp
  XrefTable.cpp
)
