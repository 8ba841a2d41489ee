# The transforms built a second time with the 64-byte UTF-8 path compiled
# against the scalar model of its intrinsics (Avx512Model.h), for the tests
# and the fuzz target to run that path on processors without AVX-512. The
# library takes the place of cc_transforms, never beside it: both define
# the same functions.
if(NOT TARGET cc_transforms_avx512_model)
  get_target_property(cc_model_sources cc_transforms SOURCES)
  get_target_property(cc_model_dir cc_transforms SOURCE_DIR)
  list(TRANSFORM cc_model_sources PREPEND ${cc_model_dir}/)
  add_library(cc_transforms_avx512_model STATIC EXCLUDE_FROM_ALL ${cc_model_sources})
  target_compile_definitions(cc_transforms_avx512_model
    PUBLIC CC_AVX512_MODEL="${CMAKE_CURRENT_LIST_DIR}/Avx512Model.h")
  target_link_libraries(cc_transforms_avx512_model PUBLIC cc_options PRIVATE cc_program_flags)
endif()
