# Test binary pdfedit_document_tests: add sources here (relative to tests/pdfedit) once they compile.
set(VM_PDFEDIT_document_TESTS
  document_security_tests.cpp
  document_load_tests.cpp
  document_pagetree_tests.cpp
  document_corpus_tests.cpp
  document_signature_tests.cpp
  document_repair_tests.cpp
)
if(VM_PDFEDIT_document_TESTS)
  list(TRANSFORM VM_PDFEDIT_document_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  vm_add_test(pdfedit_document_tests SOURCES ${VM_PDFEDIT_document_TESTS} LIBS vm_pdfedit)
endif()
