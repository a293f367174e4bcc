# Stream filter kernels (each returns bytes and a status, within the decode budget) and the
# decode policies of the two engines.
list(APPEND VM_PDFSYNTAX_SOURCES
  Flate.cpp
  Lzw.cpp
  AsciiHex.cpp
  Ascii85.cpp
  RunLength.cpp
  Predictor.cpp
  DecodePolicy.cpp
)
