#!/usr/bin/env bash
# Stages the image's whole file tree and builds the Containerfile over it.
#   scripts/build_image.sh STATIC_BUILD_DIR IMAGE_NAME
# The tree holds the static programs that exist and the shipped translation
# table, if the repository has one; nothing is pulled from any registry.
set -euo pipefail
static_dir=$1
image=$2
root=$(cd "$(dirname "$0")/.." && pwd)
context=$root/build-image
rootfs=$context/rootfs
table=$root/data/gliffyTranslation.properties

rm -rf "$context"
mkdir -p "$rootfs/usr/local/bin" "$rootfs/srv/wendlow/java/gliffy/importer"
for program in wendlow-server wendlow; do
  # The executables sit at the top of the build folder or in their target's folder.
  built=$(find "$static_dir" -maxdepth 3 -type f -name "$program" -perm -u+x | head -n 1)
  [[ -n "$built" ]] || continue
  if ldd "$built" >/dev/null 2>&1; then
    echo "$built is dynamically linked; build it with make static" >&2
    exit 1
  fi
  install -m 0755 -s "$built" "$rootfs/usr/local/bin/$program"
done
[[ -f "$rootfs/usr/local/bin/wendlow-server" ]] || { echo "no $static_dir/wendlow-server" >&2; exit 1; }
if [[ -f "$table" ]]; then
  install -m 0644 "$table" "$rootfs/srv/wendlow/java/gliffy/importer/gliffyTranslation.properties"
else
  echo "note: no data/gliffyTranslation.properties; the image serves without a translation table" >&2
fi
# The CLI looks for the table under the installation's share folder: a link
# there follows the one file, also where an orchestrator mounts its own.
if [[ -f "$rootfs/usr/local/bin/wendlow" && -f "$table" ]]; then
  mkdir -p "$rootfs/usr/local/share/wendlow"
  ln -s /srv/wendlow/java/gliffy/importer/gliffyTranslation.properties \
    "$rootfs/usr/local/share/wendlow/gliffyTranslation.properties"
fi
cp "$root/Containerfile" "$context/Containerfile"

buildah build --pull=never --layers=false --timestamp 0 \
  -f "$context/Containerfile" -t "$image" "$context" >"$context/build.log" 2>&1 ||
  { cat "$context/build.log" >&2; exit 1; }
echo "image $image:"
( cd "$rootfs" && find . \( -type f -printf '  /%P  %s bytes\n' \) -o \( -type l -printf '  /%P -> %l\n' \) | sort )
podman image inspect "$image" --format '  size {{.Size}} bytes, user {{.Config.User}}, workdir {{.Config.WorkingDir}}, ports {{.Config.ExposedPorts}}'
