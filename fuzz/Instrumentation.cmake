# Instruments everything the fuzzers link (the core above all) for libFuzzer's coverage
# feedback and for AddressSanitizer and UndefinedBehaviorSanitizer. Only clang has libFuzzer.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TALLYPORT_BUILD_FUZZERS needs clang: configure with CXX=clang++-14")
endif()
set(TALLYPORT_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
add_compile_options(-fsanitize=fuzzer-no-link ${TALLYPORT_SANITIZER_FLAGS})
add_link_options(${TALLYPORT_SANITIZER_FLAGS})
