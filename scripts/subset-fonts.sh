#!/bin/bash
# Regenerates assets/fonts/Montserrat_*.ttf: the faces of @expo-google-fonts/montserrat 0.4.2
# (npm registry) cut to the characters the interface can show in Montserrat (Latin with its
# accents, Vietnamese, punctuation, currency and arrows). The interface languages other than
# English are CJK and come from the system's fonts anyway; any other script in a server's text
# falls back to the system's fonts too. Cutting the faces halves what fontconfig reads and keeps
# about 1 MB less of the program resident. Needs npm and python3-fonttools; not part of a build.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent @expo-google-fonts/montserrat@0.4.2 >/dev/null && tar xzf ./*.tgz)
unicodes="U+0020-007E,U+00A0-017F,U+0192,U+0218-021B,U+02C6-02DD,U+0300-0304,U+0306-030C,U+0323"
unicodes+=",U+1E00-1EFF,U+2000-206F,U+20A0-20CF,U+2100-2122,U+2190-2193,U+2212,U+2215,U+2219"
unicodes+=",U+FEFF,U+FFFD"
for weight in 400Regular 500Medium 600SemiBold 700Bold; do
    src=$(find "$work/package" -name "Montserrat_${weight}.ttf" | head -1)
    /usr/bin/python3 -m fontTools.subset "$src" --unicodes="$unicodes" --name-IDs='*' \
        --name-languages='*' --notdef-outline --output-file="assets/fonts/Montserrat_${weight}.ttf"
done
