#!/usr/bin/env bash
# Checks that the includes of the kit's sources point one way through its
# layers. Usage: tools/check-layers.sh [root] (default: this checkout).
#
# Every source under a folder named in the table below is checked: each of its
# includes of another file of the tree must stay in its own layer or reach one
# that the table lets it include. A crossing is reported as
#   file:line: "included/path.h": layer -> layer
# and the check fails; it fails too for a source whose folder has no row (a new
# folder gets a row first). Folders without a row (tests, bench, examples,
# tools) may include anything.
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}

# layer              what it may include besides itself (folders or single files)
#                    "*" is a layer every source belongs to; "platform/*" is
#                    each folder of platform/ that has no row of its own.
layers='
*                    sdk/api/Vq8800play.h sdk/api/Vq8800playPreview.h
demos                -
filters              platform/com platform/graph platform/os imaging
sdk/api              sdk/engine sdk/hardware sdk/base sdk/graphs imaging platform
sdk/engine           sdk/hardware sdk/graphs imaging sdk/base platform
sdk/graphs           sdk/base platform imaging filters/interfaces
sdk/graphs/analyser  sdk/base platform/os
sdk/hardware         sdk/base platform
sdk/base             platform
imaging              -
platform/cardsim     platform/os platform/plx/PlxTypes.h
platform/graph       platform/com platform/os
platform/graph/manager platform/graph platform/com platform/os
platform/plx         platform/os platform/cardsim
platform/winring0    platform/os platform/cardsim
platform/display     platform/os imaging
platform/wmprofile   platform/com platform/os platform/avfilters/core
platform/avfilters   platform/com platform/graph platform/os platform/avfilters/recording
platform/avfilters/recording platform/avfilters/core platform/graph platform/com platform/os platform/wmprofile
platform/*           platform/os
'

cd "$root"
tops=$(printf '%s\n' "$layers" | awk 'NF && $1 != "*" { split($1, p, "/"); print p[1] }' | sort -u)
dirs=()
for top in $tops; do
    [ -d "$top" ] && dirs+=("$top")
done
[ ${#dirs[@]} -eq 0 ] && { echo "check-layers: no layered folder under $root" >&2; exit 1; }

{
    find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.inc' \) |
        LC_ALL=C sort | xargs -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' || true
} | awk -v layers="$layers" '
    function normalize(path,    n, parts, out, i, k) {
        n = split(path, parts, "/")
        k = 0
        for (i = 1; i <= n; i++) {
            if (parts[i] == "" || parts[i] == ".") continue
            if (parts[i] == "..") { if (k > 0) k--; continue }
            out[++k] = parts[i]
        }
        path = ""
        for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
        return path
    }
    function within(path, area) { return path == area || index(path, area "/") == 1 }
    # The layer of a path: its longest row, "platform/*" taken as the folder
    # of platform/ the path is in. "" when no row holds it.
    function layer_of(path,    key, best, parts, wild) {
        best = ""
        for (key in allowed) {
            if (key == "*") continue
            if (key ~ /\/\*$/) {
                wild = substr(key, 1, length(key) - 2)
                if (index(path, wild "/") != 1) continue
                split(substr(path, length(wild) + 2), parts, "/")
                if (parts[2] == "") continue
                if (length(wild "/" parts[1]) > length(best) && !((wild "/" parts[1]) in allowed)) {
                    best = wild "/" parts[1]; rowof[best] = key
                }
            } else if (within(path, key) && length(key) > length(best)) {
                best = key; rowof[best] = key
            }
        }
        return best
    }
    function may_include(layer, target,    n, list, i) {
        if (within(target, layer)) return 1
        n = split(allowed[rowof[layer]] " " allowed["*"], list, " ")
        for (i = 1; i <= n; i++) if (list[i] != "-" && list[i] != "" && within(target, list[i])) return 1
        return 0
    }
    BEGIN {
        n = split(layers, rows, "\n")
        for (i = 1; i <= n; i++) {
            if (split(rows[i], f, " ") == 0) continue
            list = ""
            for (j = 2; j in f; j++) list = list " " f[j]
            allowed[f[1]] = list
            delete f
        }
        for (key in allowed) { split(key, p, "/"); if (key != "*") topfolder[p[1]] = 1 }
        bad = 0; checked = 0
    }
    {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2)
        line = rest; sub(/:.*/, "", line)
        text = substr(rest, length(line) + 2)
        if (match(text, /"[^"]+"/)) {
            inc = substr(text, RSTART + 1, RLENGTH - 2)
            if (index(inc, "/") == 0 || inc ~ /^\.\.?\//) {
                dir = file; sub(/\/[^\/]*$/, "", dir)
                target = normalize(dir "/" inc)
            } else {
                target = normalize(inc)
            }
        } else if (match(text, /<[^>]+>/)) {
            target = normalize(substr(text, RSTART + 1, RLENGTH - 2))
            split(target, p, "/")
            if (!(p[1] in topfolder)) next   # a system header
        } else {
            next
        }
        from = layer_of(file)
        if (from == "") {
            if (!(file in reported)) {
                printf "%s: no layer row for its folder (add one to tools/check-layers.sh)\n", file
                reported[file] = 1; bad++
            }
            next
        }
        checked++
        if (may_include(from, target)) next
        to = layer_of(target)
        if (to == "") { split(target, p, "/"); to = p[1] (p[2] != "" && p[3] != "" ? "/" p[2] : "") }
        printf "%s:%s: \"%s\": %s -> %s\n", file, line, target, from, to
        bad++
    }
    END {
        if (bad > 0) {
            printf "check-layers: %d include(s) cross the layers the wrong way\n", bad
            exit 1
        }
        printf "check-layers: %d includes follow the layers\n", checked
    }'
