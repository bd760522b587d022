# The window as a Windows program: a GUI program that opens no console window, carries the
# program icon and version information, and installs with the Qt libraries and plugins it needs
# (Qt's deployment step, windeployqt), so that the installed folder runs on a machine without Qt.
# Included by the top CMakeLists.txt once the window's target exists; elsewhere it does nothing.
if(WIN32 AND TARGET tallyport)
    include(GNUInstallDirs)
    set_target_properties(tallyport PROPERTIES WIN32_EXECUTABLE ON)
    target_sources(tallyport PRIVATE ${PROJECT_SOURCE_DIR}/resources/windows/tallyport.rc)
    install(TARGETS tallyport RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    if(NOT COMMAND qt_generate_deploy_app_script)
        message(WARNING "Qt 6.3 or later is needed to install tallyport with its Qt libraries")
    elseif(Qt6_VERSION VERSION_LESS 6.5)
        qt_generate_deploy_app_script(TARGET tallyport FILENAME_VARIABLE tallyport_deploy_script)
        install(SCRIPT ${tallyport_deploy_script})
    else()
        qt_generate_deploy_app_script(TARGET tallyport OUTPUT_SCRIPT tallyport_deploy_script)
        install(SCRIPT ${tallyport_deploy_script})
    endif()
endif()
