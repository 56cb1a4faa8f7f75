"""Builds the zntext Python module with CMake for pip (see pyproject.toml).

The CMake build makes libzntext and the extension; both go into the wheel's
zntext/ folder, the extension finding the library beside it.
"""

import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(ZnText VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self):
        super().__init__("zntext._zntext", sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        package_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        build_dir = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
            "-DZNTEXT_BUILD_TESTS=OFF", "-DZNTEXT_BUILD_TOOLS=OFF", "-DZNTEXT_BUILD_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-DZNTEXT_PYTHON_PACKAGE_DIR={package_dir}",
        ]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--parallel", str(os.cpu_count() or 2)], check=True)


setup(
    version=version(),
    packages=["zntext"],
    package_dir={"": "python"},
    package_data={"zntext": ["*.pyi", "py.typed"]},
    ext_modules=[CMakeExtension()],
    cmdclass={"build_ext": CMakeBuild},
)
