# Sources of this layer, relative to src/pdfedit (list only files that compile).
list(APPEND VM_PDFEDIT_SOURCES
  Crypto.cpp
  SecurityHandler.cpp
  PdfDocument.cpp
  PageTree.cpp
  PageTreeWalk.cpp
  NamedDestinations.cpp
  XmpPacket.cpp
  SignatureFields.cpp
)
