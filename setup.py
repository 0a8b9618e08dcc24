"""Builds the restool package with CMake: the extension module restool._restool
is the target restool_python of the project's own build (python/CMakeLists.txt),
configured for the interpreter that runs this (sys.executable)."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("JOBS", "3")
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTS=OFF",
                        "-DBUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "restool_python", "-j", jobs], check=True)
        (built,) = (build / "python" / "restool").glob("_restool*.so")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    packages=["restool"],
    package_dir={"": "python"},
    package_data={"restool": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("restool._restool", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
