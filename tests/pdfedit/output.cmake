# Test binary pdfedit_output_tests: add sources here (relative to tests/pdfedit) once they compile.
set(VM_PDFEDIT_output_TESTS
  output_images_test.cpp
  output_image_deflate_test.cpp
  output_text_test.cpp
  output_facade_test.cpp
  output_writer_test.cpp
  output_roundtrip_test.cpp
  output_geometry_test.cpp
  output_stamp_test.cpp
  output_check_test.cpp
  output_image_cache_test.cpp
  output_overlay_test.cpp
  output_burnin_test.cpp
)
if(VM_PDFEDIT_output_TESTS)
  list(TRANSFORM VM_PDFEDIT_output_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  vm_add_test(pdfedit_output_tests SOURCES ${VM_PDFEDIT_output_TESTS} LIBS vm_pdfedit Qt6::Gui Qt6::Pdf)
endif()
