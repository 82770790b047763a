# PELKA_SANITIZER=address  -> AddressSanitizer + UndefinedBehaviorSanitizer
# PELKA_SANITIZER=thread   -> ThreadSanitizer
# PELKA_SANITIZER=fuzzer   -> libFuzzer instrumentation + ASan + UBSan (clang only)
set(PELKA_SANITIZER "" CACHE STRING "Sanitizer build: empty, address or thread")

if(PELKA_SANITIZER STREQUAL "address")
    set(_san_flags "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
elseif(PELKA_SANITIZER STREQUAL "thread")
    set(_san_flags "-fsanitize=thread -fno-omit-frame-pointer")
elseif(PELKA_SANITIZER STREQUAL "fuzzer")
    set(_san_flags "-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
elseif(NOT PELKA_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown PELKA_SANITIZER '${PELKA_SANITIZER}'")
endif()

if(_san_flags)
    string(APPEND CMAKE_C_FLAGS " ${_san_flags}")
    string(APPEND CMAKE_CXX_FLAGS " ${_san_flags}")
    string(REPLACE "fuzzer-no-link" "" _link_flags "${_san_flags}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " ${_link_flags}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${_link_flags}")
endif()
