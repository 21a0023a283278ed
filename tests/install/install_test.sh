#!/bin/sh
# Installs the build tree into a scratch prefix, then builds an outside program
# against it twice (CMake package, pkg-config) and runs both.
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
lib=$(dirname "$(find "$work/prefix" -name 'libzanthagent.so' | head -n 1)")
test -L "$lib/libzanthagent.so"
soname=$(readelf -d "$lib/libzanthagent.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
test "$soname" = "libzanthagent.so.5"
test -e "$lib/$soname"

# Move the tree: both package descriptions must find it where it now is.
mv "$work/prefix" "$work/moved"
lib=$(dirname "$(find "$work/moved" -name 'libzanthagent.so' | head -n 1)")

cmake -S "$here/consumer" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$work/moved" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH="$lib" "$work/cmake-build/consumer" | grep -qx 'libzanthagent version [0-9.]*' || {
  echo "consumer built with the CMake package printed no version"; exit 1; }

PKG_CONFIG_PATH="$lib/pkgconfig" cc -o "$work/pc-consumer" "$here/consumer/consumer.c" \
  $(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs zanthagent)
LD_LIBRARY_PATH="$lib" "$work/pc-consumer" | grep -qx 'libzanthagent version [0-9.]*' || {
  echo "consumer built with pkg-config printed no version"; exit 1; }
echo "installed package works with CMake and pkg-config"
