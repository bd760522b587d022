# The window as a Windows program: a GUI program that opens no console window and carries the
# program icon and version information, installed with exactly the Qt and compiler libraries,
# plugins and translations it needs, so that the installed folder runs on a machine without Qt.
# The same files are copied beside the build's programs, so the tests run from the build folder.
# Included by window/CMakeLists.txt once the window's target exists; elsewhere it does nothing.
if(NOT (WIN32 AND TARGET tallyport))
    return()
endif()

target_sources(tallyport PRIVATE ${TALLYPORT_GENERATED_DIR}/tallyport.rc)

# The compiler's runtime libraries, which Qt's libraries are linked against. Programs of this
# project link the runtime statically (cmake/mingw-w64-x86_64.cmake) and need none of them.
set(tallyport_compiler_runtime)
if(MINGW)
    foreach(library libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
            OUTPUT_VARIABLE library_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${library_path}")
            # Debian's compiler does not list the thread library; it sits with the target's.
            find_file(library_path_${library} ${library} PATHS ${CMAKE_FIND_ROOT_PATH}
                PATH_SUFFIXES lib bin NO_DEFAULT_PATH REQUIRED)
            set(library_path ${library_path_${library}})
        endif()
        list(APPEND tallyport_compiler_runtime ${library_path})
    endforeach()
endif()

# Qt's Japanese texts: from this Qt when it has them, else from the build machine's Qt of the
# same version (translation files are the same on every system).
find_file(TALLYPORT_QT_JAPANESE_TRANSLATION qtbase_ja.qm
    PATHS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS} /usr/share/qt6/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TALLYPORT_QT_JAPANESE_TRANSLATION)
    message(FATAL_ERROR "qtbase_ja.qm, Qt's Japanese translation, was not found")
endif()

set(tallyport_qt_libraries $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui>
                           $<TARGET_FILE:Qt6::Widgets>)
set(tallyport_platform_plugin $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>)
set(tallyport_style_plugin $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>)

install(FILES ${tallyport_qt_libraries} ${tallyport_compiler_runtime}
    DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${tallyport_platform_plugin} DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
install(FILES ${tallyport_style_plugin} DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)
install(FILES ${TALLYPORT_QT_JAPANESE_TRANSLATION}
    DESTINATION ${CMAKE_INSTALL_BINDIR}/translations)

# In the build folder the tests also need Qt Test and the offscreen platform.
set(runtime_folder ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(copy ${CMAKE_COMMAND} -E copy_if_different)
set(test_libraries)
set(test_platform_plugin)
if(TARGET Qt6::Test)
    set(test_libraries $<TARGET_FILE:Qt6::Test>)
    set(test_platform_plugin $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin>)
endif()
add_custom_target(tallyport_windows_runtime ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${runtime_folder}/platforms
            ${runtime_folder}/styles ${runtime_folder}/translations
    COMMAND ${copy} ${tallyport_qt_libraries} ${test_libraries} ${tallyport_compiler_runtime}
            ${runtime_folder}
    COMMAND ${copy} ${tallyport_platform_plugin} ${test_platform_plugin}
            ${runtime_folder}/platforms
    COMMAND ${copy} ${tallyport_style_plugin} ${runtime_folder}/styles
    COMMAND ${copy} ${TALLYPORT_QT_JAPANESE_TRANSLATION} ${runtime_folder}/translations
    COMMENT "Copying the Qt and compiler libraries beside the Windows programs"
    VERBATIM)
