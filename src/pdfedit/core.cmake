# Sources of this layer, relative to src/pdfedit (list only files that compile).
list(APPEND VM_PDFEDIT_SOURCES
  PdfObjects.cpp
  PdfStructure.cpp
  ObjectWriter.cpp
  Parser.cpp
  Filters.cpp
  XrefReader.cpp
  RawObjectScanner.cpp
  ObjectStore.cpp
)
