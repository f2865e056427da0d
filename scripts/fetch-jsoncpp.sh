#!/usr/bin/env bash
# Fetches jsoncpp's source from Debian's source package into $1 (default
# build/deps), through a private deb-src list: the system's apt configuration
# is left as it is.
set -euo pipefail
dest=${1:-build/deps}
version=1.9.5
pkgver=1.9.5-4
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
if [ -f "$dest/jsoncpp-$version/CMakeLists.txt" ]; then
  exit 0
fi
apt_dir="$dest/apt"
# Take the Debian mirror this machine already uses for its binary packages.
mirror=$( (grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -v -- '-security' ;
           grep -hs '^deb ' /etc/apt/sources.list | awk '$3 == "bookworm" {print $2}') | head -n 1 || true)
if [ -z "$mirror" ]; then
  echo "no Debian mirror found in the apt configuration" >&2
  exit 1
fi
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
cat > "$apt_dir/sources.list.d/debian-src.sources" <<SRC
Types: deb-src
URIs: $mirror
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
apt_opts=(
  -o Dir::Etc::sourcelist=-
  -o Dir::Etc::sourceparts="$apt_dir/sources.list.d"
  -o Dir::State::Lists="$apt_dir/lists"
  -o Dir::Cache="$apt_dir/cache"
  -o APT::Sandbox::User=root
)
apt-get "${apt_opts[@]}" -qq update
work="$apt_dir/download"
mkdir -p "$work"
(cd "$work" && apt-get "${apt_opts[@]}" -qq source --download-only "libjsoncpp=$pkgver")
tar -xf "$work/libjsoncpp_$version.orig.tar.gz" -C "$dest"
test -f "$dest/jsoncpp-$version/CMakeLists.txt"
echo "jsoncpp $version source in $dest/jsoncpp-$version"
