"""This folder holds the C++ library's sources, not the Python package.

Python finds it under the name public_suffix when it runs from the top of a
clone, where it comes first on the path. Importing it imports the Python
package public_suffix from wherever else the path has it (installed, or a
build tree on PYTHONPATH), in this module's place; without one, it raises
ImportError naming the ways to get it, where the folder alone would import
as an empty namespace package.
"""

import importlib.machinery
import importlib.util
import os
import sys


def _real_package():
    clone = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    elsewhere = [entry for entry in sys.path if os.path.abspath(entry or os.curdir) != clone]
    spec = importlib.machinery.PathFinder.find_spec(__name__, elsewhere)
    if spec is None or spec.loader is None or spec.origin is None:
        raise ImportError(
            "public_suffix is not installed: this folder of the source tree is the C++ library. "
            "Install the package (python/README.md: pip install --no-build-isolation --no-index . in a "
            "virtual environment, or the Debian package python3-public-suffix), or put a build's "
            "package on the path (PYTHONPATH=build/release/python after a build with DOMAINCHECK_PYTHON=ON)",
            name=__name__)
    module = importlib.util.module_from_spec(spec)
    sys.modules[__name__] = module  # what the import gives, once it is run
    spec.loader.exec_module(module)


_real_package()
