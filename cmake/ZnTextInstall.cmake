# Install rules: headers, the library, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS zntext EXPORT ZnTextTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zntext DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    PATTERN "*.in" EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/include/zntext/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zntext)
install(EXPORT ZnTextTargets NAMESPACE ZnText:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZnText)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZnTextConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ZnTextConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZnText)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZnTextConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZnTextConfig.cmake ${PROJECT_BINARY_DIR}/ZnTextConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZnText)

# The .pc file finds the prefix from its own place, so that an install moved
# elsewhere (cmake --install --prefix DIR, a package staged in DESTDIR) still
# names the right directories.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(ZN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH zn_pc_up "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
    string(REGEX REPLACE "/$" "" zn_pc_up "${zn_pc_up}")
    set(ZN_PC_PREFIX "\${pcfiledir}/${zn_pc_up}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zntext.pc.in ${PROJECT_BINARY_DIR}/zntext.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zntext.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
