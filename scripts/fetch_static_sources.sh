#!/usr/bin/env bash
# Debian ships simdjson as a shared object only, so a static build compiles
# it from the source of the very Debian package whose header it uses.
#   scripts/fetch_static_sources.sh DIR   -> DIR/simdjson-<version>/singleheader
# Fetched with apt-get from Debian's archive, through a source list of its own
# so that the system's apt settings stay as they are. Prints the folder.
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(dpkg-query -W -f='${Version}' libsimdjson-dev)
upstream=${version%-*}
upstream=${upstream#*:}
tree=$dir/simdjson-$upstream
if [[ ! -f "$tree/singleheader/simdjson.cpp" ]]; then
  apt_dir=$dir/apt
  mkdir -p "$apt_dir/lists/partial"
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "deb-src http://deb.debian.org/debian $suite main" >"$apt_dir/sources.list"
  apt=(apt-get -qq -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
       -o "Dir::State::Lists=$apt_dir/lists")
  "${apt[@]}" update >&2
  (cd "$dir" && "${apt[@]}" source --download-only "simdjson=$version" >&2 2>/dev/null)
  tar -xzf "$dir/simdjson_$upstream.orig.tar.gz" -C "$dir"
fi
# The header compiled against must be the one of the installed package.
cmp -s "$tree/singleheader/simdjson.h" /usr/include/simdjson.h ||
  { echo "simdjson $upstream source does not match /usr/include/simdjson.h" >&2; exit 1; }
echo "$tree/singleheader"
