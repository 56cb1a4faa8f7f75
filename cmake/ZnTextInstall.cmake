# Install rules: headers, the library, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS zntext EXPORT ZnTextTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zntext DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT ZnTextTargets NAMESPACE ZnText:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZnText)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZnTextConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ZnTextConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZnText)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZnTextConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZnTextConfig.cmake ${PROJECT_BINARY_DIR}/ZnTextConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZnText)

configure_file(${PROJECT_SOURCE_DIR}/cmake/zntext.pc.in ${PROJECT_BINARY_DIR}/zntext.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zntext.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
