# Cross-compiles tallyport for 64-bit Windows with Debian's MinGW-w64 compilers (the POSIX
# thread model, which std::thread and GoogleTest need). Programs link the compiler's runtime
# statically, so tallyport-convert runs without extra DLLs, and ctest runs them under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALLYPORT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALLYPORT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALLYPORT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TALLYPORT_MINGW_PREFIX}-windres)

# Libraries for Windows, such as a Qt built by scripts/build-qt-windows, are found through
# CMAKE_PREFIX_PATH; their folders are search roots beside the compiler's own.
set(CMAKE_FIND_ROOT_PATH /usr/${TALLYPORT_MINGW_PREFIX} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(TALLYPORT_WINE NAMES wine wine64)
if(TALLYPORT_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLYPORT_WINE})
endif()
