#!/usr/bin/env python3
"""Reads the layer table in docs/architecture.md and checks every include
between the engine's and the host's files against it: a file may include its
own layer and the layers above it (lower numbers), never one below. Also: the
engine never includes a host header, and no host file includes an
*_internal.h. Prints each wrong line; exits 1 if there is one."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
doc = (root / "docs" / "architecture.md").read_text()
layer_of = {}
for m in re.finditer(r"^\| (\d+) [a-z ]+ \| ([a-z_, ]+) \|$", doc, re.M):
    for area in m.group(2).split(","):
        layer_of[area.strip()] = int(m.group(1))
if not layer_of:
    sys.exit("no layer table found in docs/architecture.md")


def area(path):
    """The area a source file belongs to: its name without the extension,
    an _internal suffix, a platform or binding suffix."""
    rel = path.relative_to(root / "src").as_posix()
    if rel.startswith("host/"):
        return "host"
    name = path.name.split(".")[0]
    name = re.sub(r"_internal$", "", name)
    if name.startswith("platform"):
        return "platform"
    if name.startswith("lua_lib"):
        return "lua_lib"
    if name == "gfx_sheet" or name == "text_fonts":
        return {"gfx_sheet": "gfx", "text_fonts": "text"}[name]
    return name


wrong = []
files = sorted(p for p in (root / "src").rglob("*") if p.suffix in (".cpp", ".h", ".inc"))
for f in files:
    a = area(f)
    if a not in layer_of:
        wrong.append(f"{f.relative_to(root)}: its area '{a}' is in no layer of the table")
        continue
    is_host = layer_of[a] == layer_of["host"]
    for n, line in enumerate(f.read_text(errors="replace").splitlines(), 1):
        m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if not m:
            continue
        inc = pathlib.Path(m.group(1))
        where = f"{f.relative_to(root)}:{n}: {line.strip()}"
        if inc.parts[0] == "host":
            if not is_host:
                wrong.append(f"{where}: the engine includes a host header")
            continue
        if inc.parts[0] != "ember":
            continue
        if is_host and inc.name.endswith("_internal.h"):
            wrong.append(f"{where}: a host file includes an internal header (use ember/host_api.h)")
        b = area(root / "src" / inc)
        if b not in layer_of:
            wrong.append(f"{where}: '{b}' is in no layer of the table")
        elif layer_of[b] > layer_of[a]:
            wrong.append(f"{where}: layer {layer_of[a]} ({a}) includes layer {layer_of[b]} ({b})")
for w in wrong:
    print(w)
sys.exit(1 if wrong else 0)
