"""The type stubs name what the module has: the same functions with the same parameters in the same order, the
same classes and Scan attributes, so that editors complete what exists."""
import ast
import os
import re

import orvex

STUBS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "orvex.pyi")


def stub_tree():
    with open(STUBS) as f:
        return ast.parse(f.read())


def documented_parameters(function):
    """Parameter names from the signature line pybind11 puts first in a docstring."""
    first = function.__doc__.splitlines()[0]
    inside = first[first.index("(") + 1:first.rindex(")")]
    depth, names, current = 0, [], ""
    for ch in inside + ",":
        if ch in "([":
            depth += 1
        elif ch in ")]":
            depth -= 1
        if ch == "," and depth == 0:
            name = re.match(r"\s*(\w+)", current)
            if name:  # not the "/" that ends the positional-only parameters
                names.append(name.group(1))
            current = ""
        else:
            current += ch
    return names


def test_functions_and_parameters_match():
    tree = stub_tree()
    stubbed = {node.name: [a.arg for a in node.args.posonlyargs + node.args.args]
               for node in tree.body if isinstance(node, ast.FunctionDef)}
    module = {name: getattr(orvex, name) for name in dir(orvex)
              if not name.startswith("_") and callable(getattr(orvex, name)) and not isinstance(getattr(orvex, name), type)}
    assert sorted(stubbed) == sorted(module)
    for name, function in module.items():
        assert stubbed[name] == documented_parameters(function), name


def test_classes_and_scan_attributes_match():
    tree = stub_tree()
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    module = sorted(name for name in dir(orvex) if isinstance(getattr(orvex, name), type))
    assert sorted(classes) == module
    for name in ("Scan", "Volume"):
        stubbed = sorted(n.name for n in classes[name].body if isinstance(n, ast.FunctionDef))
        public = sorted(a for a in dir(getattr(orvex, name)) if not a.startswith("_"))
        assert stubbed == public, name
