#!/bin/sh
# package_depends.sh BUILD_DIR: every library a program names without linking it (FFmpeg, libheif and Exiv2,
# loaded on their first call) belongs to a package in the Debian package's Depends: dpkg-shlibdeps only sees
# the linked ones, and an installation without the others fails on the first video, HEIF photo or metadata.
# Exits 77 (skipped) where dpkg cannot be asked.
set -eu
build=$(cd "$1" && pwd)
command -v dpkg-query >/dev/null && command -v ldconfig >/dev/null || exit 77
depends=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_DEPENDS "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$depends" ] || { echo "package_depends: no Depends in $build/CPackConfig.cmake" >&2; exit 1; }
failed=0
checked=0
for program in "$build/bin/quillmark" "$build/bin/quillmark-app"; do
    linked=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    for soname in $(grep -ao 'lib[A-Za-z0-9_+-]*\.so\.[0-9][0-9]*' "$program" | sort -u); do
        echo "$linked" | grep -qxF "$soname" && continue
        file=$(ldconfig -p | awk -v name="$soname" '$1 == name { print $NF; exit }')
        [ -n "$file" ] || { echo "package_depends: $soname, named by $program, is not installed" >&2; failed=1; continue; }
        owner=$(dpkg-query -S "$(readlink -f "$file")" | sed -n '1s/:.*//p')
        checked=$((checked + 1))
        case ", $depends," in
        *", $owner,"*) ;;
        *) echo "package_depends: $soname ($owner), loaded by $program on first use, is not in Depends: $depends" >&2
           failed=1 ;;
        esac
    done
done
[ "$checked" -gt 0 ] || { echo "package_depends: no library loaded on first use was found" >&2; exit 1; }
exit "$failed"
