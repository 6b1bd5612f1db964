# The Debian package: `cpack -G DEB` in the build tree gives
# vardel-davuzi_<version>_<arch>.deb with everything `cmake --install` puts
# under /usr (the programs, the desktop entry, the icons, the manual pages;
# vardel-layers and its page are installed by app/layers/).
#
# Library dependencies come from the binaries (dpkg-shlibdeps). Qt also
# loads plugins that nothing links, so their packages are named here: on
# Debian 12 the platform plugins metodo_vardel loads (xcb, offscreen) ship in
# libqt6gui6, and the SVG image plugin it loads at start-up in libqt6svg6,
# which the program does not link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vardel-davuzi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vardel Davuzi 2004 maintainers")
set(CPACK_PACKAGE_CONTACT "The Vardel Davuzi 2004 maintainers <Vardel-Davuzi@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "strain of an asphalt layer from its deflection basin")
# Lines kept under 80 columns, as Debian's tools show them unwrapped.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A calculator for pavement engineers. From the thickness of the asphalt\n"
  "layer, the radius of the arc that fits the deflection basin, the length of\n"
  "the basin region and the position of the neutral line, metodo_vardel\n"
  "computes the strain at the bottom fibre of the layer in extended precision.\n"
  "vardel-survey applies the same arithmetic to whole deflectometer surveys\n"
  "(CSV or F25 files): the radius from each measured basin, the strain and an\n"
  "estimated fatigue life for every drop. vardel-layers computes the\n"
  "displacements, stresses and strains of a layered elastic road under\n"
  "circular loads.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Added to what dpkg-shlibdeps finds (which includes libqt6gui6, linked).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
# The extra platform plugins (VNC among them), and xdg-open, through which
# the desktop shows the paper and the e-mail link.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins, xdg-utils")

include(CPack)
