list(APPEND VM_PDFSYNTAX_TEST_SOURCES
  NumberTest.cpp
  StreamDataTest.cpp
  StringsTest.cpp
  TokenizerTest.cpp
  ContentTokenizerTest.cpp
  XrefTableTest.cpp
)
