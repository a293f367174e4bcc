# Test binary pdfedit_core_tests: add sources here (relative to tests/pdfedit) once they compile.
set(VM_PDFEDIT_core_TESTS
  core_objects_test.cpp
  core_filters_test.cpp
  core_xref_test.cpp
  core_corpus_test.cpp
)
if(VM_PDFEDIT_core_TESTS)
  list(TRANSFORM VM_PDFEDIT_core_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  vm_add_test(pdfedit_core_tests SOURCES ${VM_PDFEDIT_core_TESTS} LIBS vm_pdfedit)
endif()
