#!/bin/sh
# A channel library and a project built outside the tree, from the install folder alone: the
# example examples/orbit is configured against the CMake package of a copy of the install folder,
# in a folder of its own; its library is installed into the copy (which registers the library
# itself) and its project is written and run by the copy's player. The library's channel
# acts on the image: frames half a turn of the orbit apart differ, frames a whole turn apart match.
#   outside_library_test.sh <cmake> <install folder> <example source folder> <compare_frame>
set -eu
cmake=$1 install=$2 source=$3 compare=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVANE_REGISTRY_FILE="$work/registry"

# A copy of the install folder is a package of its own: the example is built against the copy,
# and nothing of its build names a file of the original.
# Tests running beside this one replace the install folder's channel.lst through temporary files,
# which may vanish while the folder is copied: those are no part of it.
if ! cp -a "$install" "$work/install" 2>"$work/copy-errors"; then
  if grep -v "No such file or directory" "$work/copy-errors"; then exit 1; fi
fi
"$cmake" -S "$source" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/install" -DCMAKE_BUILD_TYPE=Release >/dev/null
"$cmake" --build "$work/build" -j2
if grep -rl -- "$install/" "$work/build"; then
  echo "the build of the example names files of the original install folder"
  exit 1
fi
"$cmake" --install "$work/build" --prefix "$work/install"
test -f "$work/install/channels/4BF14EF0-5BDC-4763-8F75-044C0DA48D88.so"

mkdir "$work/project"
"$work/build/write_orbit" "$work/install" "$work/project"
# Half a turn a second at 1/25 s a frame: frame 1 and frame 51 are a whole turn apart, frame 26
# half a turn from both.
for frames in 1 26 51; do
  "$work/install/player" "$work/project/orbit.osr" --frames $frames --step 1 --png "$work/frame-$frames.png"
done
"$compare" "$work/frame-51.png" "$work/frame-1.png" "$work/difference.png"
if "$compare" "$work/frame-26.png" "$work/frame-1.png" "$work/difference.png"; then
  echo "the orbit did not move the planet"
  exit 1
fi
echo "outside library: built, installed into a copy of the install folder, and acting on the image"
