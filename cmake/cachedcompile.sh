#!/bin/sh
# The compiler command scripts/build gives the build folder when the machine
# has ccache: cachedcompile.sh BUILD_FOLDER COMPILER ARGS...
#
# Paths below the build folder (the checkout too, through its link s) are
# hashed relative to it, so they read the same in every checkout; the
# precompiled headers hit only when the cache overlooks their time stamps
# and predefined macros. Set here, in the command itself, they hold for
# cmake --build and ninja as well as for scripts/build.
CCACHE_BASEDIR=$1
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR CCACHE_SLOPPINESS
shift
# A precompiled header is made with its own header included, and the compiler
# would read the one it replaces (the cache then keys the new one on the old
# one's bytes, which no other checkout has). It is removed first, so that the
# header is keyed on its sources alone and every checkout takes the same one
# from the cache; the units using it hit only on those very bytes, for the
# compiler never makes the same header twice.
prev=
for a in "$@"; do
  if [ "$prev" = -o ]; then
    case $a in *.gch) rm -f "$a" ;; esac
  fi
  prev=$a
done
exec ccache "$@"
