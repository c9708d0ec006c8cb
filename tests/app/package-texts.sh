#!/usr/bin/env bash
# tests/app/package-texts.sh QUIVERA MAN_PAGE SOURCE_DIR
#
# The texts the package carries beside the program, checked against the program and each other:
#   - the manual page, rendered, says everything `quivera --help` says, in the same order and
#     with nothing lost or added in between (its section titles aside); groff reads it without
#     a warning and man finds its one-line summary for whatis;
#   - the changelog's newest entry is the version `quivera --version` names, released on the
#     date the metainfo gives that version;
#   - each screenshot the metainfo names is a PNG in the repository, of the size it states.
set -uo pipefail

usage="usage: $0 QUIVERA MAN_PAGE SOURCE_DIR"
program=${1:?$usage}
man_page=${2:?$usage}
source_dir=${3:?$usage}
changelog=$source_dir/cmake/debian/changelog
metainfo=$source_dir/resources/io.github.quivera.Quivera.metainfo.xml
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
squeeze() { tr -s ' \t\n' '   ' | sed 's/^ //; s/ $//'; }

help=$("$program" --help) || fail "quivera --help"
# The help without its "Uso:" word and its titles ("Opciones:"), which the page shows as
# section headings.
help_words=$(printf '%s\n' "$help" | sed '1s/^Uso: //; /^[^ ].*:$/d' | squeeze)
# The page as man shows it on a line wide enough for no word to be broken, without headings
# (the only lines that are not indented).
page=$(zcat -f "$man_page" | groff -k -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou 2>&1) ||
    fail "groff cannot render the page"
page_words=$(printf '%s\n' "$page" | grep '^ ' | squeeze)
if [[ "$page_words" != *"$help_words"* ]]; then
    fail "the manual page does not say what --help says"
    diff <(printf '%s\n' "$help_words" | tr ' ' '\n') <(printf '%s\n' "$page_words" | tr ' ' '\n') |
        head -20 >&2
fi
warnings=$(zcat -f "$man_page" | groff -k -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "groff warns about the page: $warnings"
whatis=$(lexgrog "$man_page" 2>&1)
[[ "$whatis" == *'"quivera - '* ]] || fail "no whatis summary: $whatis"

version=$("$program" --version)
newest=$(dpkg-parsechangelog -l "$changelog" -S Version 2>&1)
[ "Quivera $newest" = "$version" ] ||
    fail "the changelog's newest entry is $newest, the program says $version"
released=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F 2>&1)
grep -qF "<release version=\"$newest\" date=\"$released\"" "$metainfo" ||
    fail "the metainfo has no release $newest dated $released, as the changelog has"

# <image type="source" width="W" height="H">https://raw.githubusercontent.com/OWNER/REPO/REF/PATH
while read -r width height path; do
    size=$(identify -format '%m %wx%h' "$source_dir/$path" 2>&1)
    [ "$size" = "PNG ${width}x$height" ] ||
        fail "the metainfo's screenshot $path is ${width}x$height, the file: $size"
done < <(sed -n 's|.*<image [^>]*width="\([0-9]*\)" height="\([0-9]*\)">https://raw.githubusercontent.com/[^/]*/[^/]*/[^/]*/\(.*\)</image>.*|\1 \2 \3|p' "$metainfo")
grep -q '<image' "$metainfo" && ! grep '<image' "$metainfo" | grep -q raw.githubusercontent.com &&
    fail "a metainfo screenshot is not a file of the repository"

[ "$failures" -eq 0 ] || exit 1
echo "package texts OK"
