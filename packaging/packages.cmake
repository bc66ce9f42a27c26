# The Debian packages, one for each install component: the commands'
# (component command), the library's (component development) and, built
# with -DDOMAINCHECK_PYTHON=ON, the Python module's (component python). Each
# package's copyright and changelog go to a folder of its own name, as
# Debian keeps them.
set(DOMAINCHECK_COMMAND_PACKAGE domaincheck)
set(DOMAINCHECK_LIBRARY_PACKAGE libpublic-suffix-dev)
set(DOMAINCHECK_COMMAND_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(DOMAINCHECK_LIBRARY_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${DOMAINCHECK_LIBRARY_PACKAGE}")
set(DOMAINCHECK_PYTHON_PACKAGE python3-public-suffix)
set(DOMAINCHECK_PYTHON_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/${DOMAINCHECK_PYTHON_PACKAGE}")

# There is no address that reaches the project's developers, so the default
# names the project under the top-level domain reserved for names that
# resolve nowhere: mail to it can never land with a stranger. Whoever
# distributes a build names themselves here.
set(DOMAINCHECK_MAINTAINER "domaincheck developers <domaincheck@domaincheck.invalid>"
    CACHE STRING "Maintainer named in the Debian packages and their changelog")
