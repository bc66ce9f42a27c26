"""The build backend of the Python package public_suffix (PEP 517).

The package is the C++ library's extension module with the Public Suffix
List compiled in, which the project's CMake build makes (build_table
compiles the list into tables, pybind11 the extension). This backend drives
that build with the Python that runs it and packs the result as a wheel, so
that `pip install .` and `python3 -m build --wheel` work from a clone with
nothing but CMake, a C++20 compiler, Python's headers and pybind11 (Debian's
cmake, g++, python3-dev and python3-pybind11 or pybind11-dev):

    python3 -m venv --system-site-packages env
    env/bin/pip install --no-build-isolation --no-index .

It builds wheels alone (no sdist: the source is the clone). The build's
folder is a temporary one unless config setting build-dir names one
(`--config-settings build-dir=build/wheel`), which is then kept, so a
second build is an incremental one.
"""

import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE = "public_suffix"
DISTRIBUTION = "public_suffix"  # the wheel's file name; the project name is public-suffix
PACKAGE_FILES = ("__init__.py", "__init__.pyi", "py.typed")
REQUIRES_PYTHON = ">=3.11"


def _version():
    """The project's version, as CMakeLists.txt states it."""
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as cmake:
        found = re.search(r"project\(\s*domaincheck\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", cmake.read())
    if found is None:
        raise RuntimeError("CMakeLists.txt states no project version")
    return found.group(1)


def _tag():
    """The wheel's tag: this interpreter, its ABI and its platform."""
    version = f"{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"cp{version}-cp{version}{sys.abiflags}-{platform}"


def _pybind11_dir():
    """Where pybind11's CMake package is, when the pybind11 Python package
    (python3-pybind11) is there to say; else CMake looks for it itself
    (pybind11-dev)."""
    try:
        import pybind11
    except ImportError:
        return None
    return pybind11.get_cmake_dir()


def _run(argv):
    print("+", " ".join(argv), flush=True)
    subprocess.run(argv, check=True)


def _build(build_dir):
    """Configures and builds the extension in `build_dir`; returns the
    folder that holds the package as Python imports it."""
    cmake = shutil.which("cmake")
    if cmake is None:
        raise RuntimeError("the public_suffix package is built by CMake (3.25 or later): install cmake")
    configure = [cmake, "-S", SOURCE_DIR, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DDOMAINCHECK_PYTHON=ON", "-DDOMAINCHECK_BUILD_TESTS=OFF", "-DDOMAINCHECK_BUILD_BENCHMARKS=OFF",
                 f"-DPython_EXECUTABLE={sys.executable}"]
    if shutil.which("ninja") and not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        configure += ["-G", "Ninja"]
    pybind11_dir = _pybind11_dir()
    if pybind11_dir:
        configure.append(f"-Dpybind11_DIR={pybind11_dir}")
    _run(configure)
    _run([cmake, "--build", build_dir, "--target", "python_module", "--parallel", str(os.cpu_count() or 1)])
    return os.path.join(build_dir, "python", PACKAGE)


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def _metadata(version):
    with open(os.path.join(SOURCE_DIR, "python", "README.md"), encoding="utf-8") as readme:
        description = readme.read()
    return (f"Metadata-Version: 2.1\n"
            f"Name: public-suffix\n"
            f"Version: {version}\n"
            f"Summary: Registrable domains by the Public Suffix List, compiled in: the lookups of the "
            f"C++ library of domaincheck\n"
            f"License: MIT (the project); MPL-2.0 (the Public Suffix List compiled in)\n"
            f"Requires-Python: {REQUIRES_PYTHON}\n"
            f"Classifier: Programming Language :: Python :: 3.11\n"
            f"Classifier: Programming Language :: C++\n"
            f"Classifier: Operating System :: POSIX :: Linux\n"
            f"Description-Content-Type: text/markdown\n\n{description}")


def _write_wheel(wheel_directory, package_dir):
    version = _version()
    tag = _tag()
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    extension = f"_{PACKAGE}{suffix}"
    if not os.path.exists(os.path.join(package_dir, extension)):
        raise RuntimeError(f"the build made no {extension} in {package_dir} (built for another Python?)")
    dist_info = f"{DISTRIBUTION}-{version}.dist-info"
    files = [(f"{PACKAGE}/{name}", os.path.join(package_dir, name)) for name in PACKAGE_FILES + (extension,)]
    meta = {
        f"{dist_info}/METADATA": _metadata(version).encode(),
        f"{dist_info}/WHEEL": (f"Wheel-Version: 1.0\nGenerator: public_suffix_build\n"
                               f"Root-Is-Purelib: false\nTag: {tag}\n").encode(),
    }
    with open(os.path.join(SOURCE_DIR, "LICENSE"), "rb") as license_file:
        meta[f"{dist_info}/LICENSE"] = license_file.read()
    name = f"{DISTRIBUTION}-{version}-{tag}.whl"
    records = []
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, source in files:
            with open(source, "rb") as f:
                data = f.read()
            info = zipfile.ZipInfo(path, date_time=(2026, 1, 1, 0, 0, 0))
            info.external_attr = (0o755 if path.endswith(suffix) else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
            records.append(_record_line(path, data))
        for path, data in meta.items():
            wheel.writestr(zipfile.ZipInfo(path, date_time=(2026, 1, 1, 0, 0, 0)), data,
                           compress_type=zipfile.ZIP_DEFLATED)
            records.append(_record_line(path, data))
        records.append(f"{dist_info}/RECORD,,")
        wheel.writestr(zipfile.ZipInfo(f"{dist_info}/RECORD", date_time=(2026, 1, 1, 0, 0, 0)),
                       "\n".join(records) + "\n", compress_type=zipfile.ZIP_DEFLATED)
    return name


# ---------------------------------------------------------------------------
# PEP 517 hooks.

def get_requires_for_build_wheel(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    kept = (config_settings or {}).get("build-dir")
    if kept:
        return _write_wheel(wheel_directory, _build(os.path.abspath(kept)))
    with tempfile.TemporaryDirectory(prefix="public_suffix-build-") as build_dir:
        return _write_wheel(wheel_directory, _build(build_dir))
