"""The type stubs name what the module has, no more and no less, and every
public call has a docstring for help()."""

import ast
import inspect
import pathlib

import restool
import restool._restool as core

PACKAGE = pathlib.Path(restool.__file__).parent


def stub_tree(name):
    return ast.parse((PACKAGE / name).read_text())


def public(names):
    return {name for name in names if not name.startswith("_")}


def test_the_extension_stubs_match_the_module():
    tree = stub_tree("_restool.pyi")
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    module_classes = {name for name, value in vars(core).items() if inspect.isclass(value)}
    module_functions = public(name for name, value in vars(core).items() if callable(value)) - module_classes
    assert set(classes) == public(module_classes)
    assert functions == module_functions
    for name, node in classes.items():
        stubbed = public(item.name for item in node.body if isinstance(item, ast.FunctionDef))
        assert stubbed == public(dir(getattr(core, name))), name


def test_the_package_stubs_export_what_the_package_exports():
    tree = stub_tree("__init__.pyi")
    exported = set()
    for node in tree.body:
        if isinstance(node, ast.ImportFrom) and node.module in ("_restool", "_errors"):
            exported |= {alias.asname for alias in node.names}
        elif isinstance(node, ast.FunctionDef):
            exported.add(node.name)
    assert exported == set(restool.__all__)


def test_every_public_call_explains_itself():
    for name in restool.__all__:
        value = getattr(restool, name)
        assert inspect.getdoc(value), name
