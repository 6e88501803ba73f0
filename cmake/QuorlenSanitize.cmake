# The sanitizer build (make test-sanitize, folder build-sanitize): every
# target compiled and linked with AddressSanitizer and UndefinedBehaviorSanitizer,
# undefined behaviour ending the program like a memory error does, so that
# either fails the test that shows it. The fuzz targets use the same flags.
option(QUORLEN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(QUORLEN_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

if(QUORLEN_SANITIZE)
  add_compile_options(${QUORLEN_SANITIZE_FLAGS})
  add_link_options(-fsanitize=address,undefined)
endif()
