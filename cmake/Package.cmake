# The Debian package: `scripts/package.sh`, or `cpack --config
# build/CPackConfig.cmake` after a build. Everything the project installs
# goes in, under /usr, stripped; the runtime dependencies are read from the
# binary by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ferrow)
set(CPACK_PACKAGE_CONTACT "${PELT_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one website as a desktop application")
set(CPACK_PACKAGE_DESCRIPTION
"Pelt (青舟) shows the one website you choose in a frameless window of its
own, under a slim title bar with the site's icon and title. A global
shortcut and a tray icon hide the window and bring it back; links to other
sites and every download go to the default browser. It can start at login,
waiting in the tray.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # pelt_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PELT_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Every text the program shows is Chinese: without a CJK font it is boxes.
# The tray icon needs a StatusNotifier host, which desktops bring. The ad
# and tracker lists (EasyList, EasyPrivacy) come with Debian's uBlock Origin
# package; without it the form's switch says so.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, webext-ublock-origin-chromium")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
