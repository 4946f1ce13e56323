#!/bin/bash
# The engine's main job. The plug-in host that a page drives is not built
# yet, so for now this installs what is missing and builds the whole project.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/tools/setup.sh"
bash "$ROOT/tools/build.sh" "$ROOT/build"
echo "run: the engine's libraries are built in $ROOT/build;" \
     "the plug-in host (the main program) does not exist yet."
