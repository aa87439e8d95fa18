# What `cmake --install` adds beside the programs and their run folder: the desktop entry and
# its icon, the adapters' udev rules, and the Debian package made by CPack (`--target package`).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tavrik.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/runtime/Images/Tavrik.ico.svg DESTINATION share/icons/hicolor/scalable/apps
  RENAME tavrik.svg)

# udev reads its rules from /usr/lib/udev/rules.d (packages) and /etc/udev/rules.d (the
# administrator), never from /usr/local: installed elsewhere than /usr, the rules go to /etc.
# The package always carries them in /usr/lib (the "packaged-rules" part below).
set(UDEV_RULES ${CMAKE_SOURCE_DIR}/runtime/driver/DriverInstall/70-tavrik.rules)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${UDEV_RULES} DESTINATION lib/udev/rules.d)
else()
  install(FILES ${UDEV_RULES} DESTINATION /etc/udev/rules.d COMPONENT system-rules)
  install(FILES ${UDEV_RULES} DESTINATION lib/udev/rules.d COMPONENT packaged-rules EXCLUDE_FROM_ALL)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrik)
set(CPACK_PACKAGE_VENDOR "Tavrik")
set(CPACK_PACKAGE_CONTACT "Tavrik developers <tavrik@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control program for Tavrik USB multi-function adapters")
set(CPACK_PACKAGE_DESCRIPTION "Waveform display, logic pen, DAC and PWM outputs, power monitor, UART, I2C, SPI and CAN \
terminals, EEPROM, SPI flash and bootloader programmers for Tavrik adapters, with the command-line programmer tavrik-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Everything but the rules meant for /etc, which the package carries in /usr/lib instead;
# the programs without their debugging information.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};tavrik;Unspecified;/"
  "${CMAKE_BINARY_DIR};tavrik;packaged-rules;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Chinese texts need a CJK font; Qt's own buttons speak Chinese with its translations; the
# manual opens through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei, qttranslations5-l10n, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
