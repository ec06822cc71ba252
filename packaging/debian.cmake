# The Debian package, built by tools/package from the same install rules as `cmake --install`.
# Its version is the project's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "The Quillory project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "planner for the costs of a wedding, offline")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillory helps a couple plan and track what their wedding costs: categories
of expenses with limits, items with an estimate and an agreed cost, payments
with due dates, a guest-count what-if, password-locked budget files, autosave
with rolling backups, an Excel export and two print pages. Everything stays on
the computer; the program never goes online.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries it links (WebKitGTK, GTK, GLib, brotli, …) are found by dpkg-shlibdeps. It links no
# SVG library, but its window icon is an SVG drawn through gdk-pixbuf's loader: without the loader
# the icon fails to draw and the program exits.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS librsvg2-common)
# "Show backups folder" runs xdg-open; without it that button does nothing and all else works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_STRIP_FILES ON)
include(CPack)
