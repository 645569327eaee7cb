# Sourced before any emcc or em++ call. Debian's emscripten runs its JS
# optimizer with Node, which finds Debian's acorn only through NODE_PATH; and
# a python3 behind a version-manager shim costs over a second per call.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
[ -x /usr/bin/python3 ] && export EMSDK_PYTHON=${EMSDK_PYTHON:-/usr/bin/python3}
