# Sources of this layer, relative to src/pdfedit (list only files that compile).
list(APPEND VM_PDFEDIT_SOURCES
  Clock.cpp
  TextEncoding.cpp
  ImageFormat.cpp
  ImageSamples.cpp
  XmpWriter.cpp
  ImageDeflate.cpp
  ImageXObject.cpp
  Painter.cpp
  PlacementMatrix.cpp
  PageResourceName.cpp
  ExtGState.cpp
  FormXObject.cpp
  ContentClip.cpp
  CMapFile.cpp
  StandardFontMetrics.cpp
  StandardFontTables.cpp
  FontMetrics.cpp
  GlyphBoxes.cpp
  ContentRewriter.cpp
  BurnIn.cpp
  SoftMaskedImage.cpp
  InfoDict.cpp
  DocumentWriter.cpp
  Brevane.cpp
  DocumentCheck.cpp
)
