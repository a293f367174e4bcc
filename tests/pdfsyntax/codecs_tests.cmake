# Codec kernels (a table of endings each: good data, truncated, corrupt, over budget) and the
# two engines' decode policies.
list(APPEND VM_PDFSYNTAX_TEST_SOURCES
  FlateTest.cpp
  LzwTest.cpp
  TextCodecsTest.cpp
  PredictorTest.cpp
  DecodePolicyTest.cpp
)
