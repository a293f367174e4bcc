list(APPEND VM_PDFSYNTAX_TEST_SOURCES
  CountingSinkTest.cpp
  NumberTest.cpp
  StreamDataTest.cpp
  StringsTest.cpp
  TokenizerTest.cpp
  ContentTokenizerTest.cpp
  UnicodeTest.cpp
  XrefTableTest.cpp
)
