# Cross-compiles tallyport for 64-bit Windows with Debian's MinGW-w64 compilers (the POSIX
# thread model, which std::thread and GoogleTest need). Programs are linked statically, so they
# run without extra DLLs, and ctest runs them under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALLYPORT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALLYPORT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALLYPORT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TALLYPORT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALLYPORT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(TALLYPORT_WINE NAMES wine wine64)
if(TALLYPORT_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLYPORT_WINE})
endif()
