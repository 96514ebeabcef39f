# Installation and packages.
#
# Linux (prefix /usr in the .deb): bin/vorlatch, lib/vorlatch/vorlatch-demo.so
# (found from the installed program: DefaultDemoPlugIn looks beside it, then
# in ../lib/vorlatch), share/man/man1/vorlatch.1, share/doc/vorlatch/ with the
# README, LICENSE and Debian's copyright file.
# Windows: one folder with vorlatch.exe, vorlatch-demo.dll, README.md and
# LICENSE (static programs: only system DLLs).
#
# "cpack" in a build folder makes the .deb (Linux) or the zip (Windows);
# scripts/package.sh makes all three and tests them.
if(WIN32)
    set(VL_BIN_DIR .)
    set(VL_DEMO_DIR .)
    set(VL_DOC_DIR .)
else()
    set(VL_BIN_DIR bin)
    set(VL_DEMO_DIR lib/vorlatch)
    set(VL_DOC_DIR share/doc/vorlatch)
endif()

install(TARGETS vorlatch RUNTIME DESTINATION ${VL_BIN_DIR})
install(TARGETS vorlatch-demo LIBRARY DESTINATION ${VL_DEMO_DIR} RUNTIME DESTINATION ${VL_DEMO_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${VL_DOC_DIR})
if(NOT WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${VL_DOC_DIR} RENAME copyright)
    if(TARGET vorlatch_man)
        install(FILES ${VL_MAN_PAGE} DESTINATION share/man/man1)
    endif()
endif()

set(CPACK_PACKAGE_NAME vorlatch)
set(CPACK_PACKAGE_VENDOR "The Vorlatch developers")
set(CPACK_PACKAGE_CONTACT "The Vorlatch developers <vorlatch@invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(CPACK_PACKAGE_FILE_NAME vorlatch-${PROJECT_VERSION}-win64)
    else()
        set(CPACK_PACKAGE_FILE_NAME vorlatch-${PROJECT_VERSION}-win32)
    endif()
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION sound)
    set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
        "Loads a VST 2.x plug-in, shows its editor, sweeps every parameter and\nwrites each knob's distinct looks as a PNG film strip; its batch mode\n(vorlatch --grab) does that for many plug-ins from the command line.")
    # The libraries the program and the demo plug-in link (Qt 6 widgets, X11,
    # zlib, the C++ runtime), as dpkg-shlibdeps finds them.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The batch grab starts its own Xvfb when there is no display.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xvfb)
endif()
include(CPack)
