#!/usr/bin/env bash
# The layer rule: a file under src/ (its platform folders desktop/ and web/ included) may include
# only headers of its own room or of a lower layer (kit -> base -> assets, audio -> world ->
# records -> seaclient -> screen -> app -> replay -> main; midi stands apart and sees only itself;
# seas, the shared seas' rules, sees only itself and lies under records and the harbour/ server,
# which sees only itself and seas). The build enforces the same through each library's include
# root; this check names the offending line. Exits 1 when any include points the wrong way.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
    [kit]="kit"
    [base]="kit base"
    [assets]="kit base assets"
    [audio]="kit base audio"
    [world]="kit base assets audio world"
    [records]="kit base assets audio world seas records"
    [seaclient]="kit base assets audio world seas records seaclient"
    [screen]="kit base assets audio world seas records seaclient screen"
    [app]="kit base assets audio world seas records seaclient screen app"
    [replay]="kit base assets audio world seas records seaclient screen app replay"
    [main]="kit base assets audio world seas records seaclient screen app replay"
    [midi]="midi"
    [seas]="seas"
    [harbour]="harbour seas"
)

status=0
# The harbour/ server stands apart from the game beside src/: it includes only its own headers
# and the shared seas' rules.
for folder in src/*/ harbour/; do
    layer=$(basename "$folder")
    if [ -z "${allowed[$layer]+set}" ]; then
        echo "${folder%/}: a folder with no place in the layers (add it to tools/check_includes.sh)"
        status=1
        continue
    fi
    while IFS= read -r hit; do
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        [[ "$rest" =~ \#include\ \"([^\"]*)\" ]] || continue
        target=${BASH_REMATCH[1]}
        case "$target" in
        */*) target_layer=${target%%/*} ;;
        *) target_layer=$layer ;;
        esac
        if [[ "$target" == *..* ]] || [[ " ${allowed[$layer]} " != *" $target_layer "* ]]; then
            echo "$file:$line: $layer may not include \"$target\""
            status=1
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' '#include "' "$folder" 2>/dev/null || true)
done

# Outside libraries stay behind the one place that speaks to each, so the rest of the code (and
# every test and bench) is written in the game's own terms. A header found on the default path
# (png.h, curl, the JSON library) would compile anywhere; this is what keeps it where it belongs.
outside=(
    # header pattern (extended regex)   where it may be included
    '^SDL|^png\.h$'                       'src/kit/'
    '^fluidsynth'                         'src/midi/'
    '^curl/'                              'src/seaclient/desktop/HarbourHttp.cpp'
    '^emscripten/fetch\.h$'               'src/seaclient/web/HarbourHttpWeb.cpp'
    '^nlohmann/'                          'src/seas/ harbour/ tests/'
    '^(sqlite3|libpq-fe)\.h$'             'harbour/'
    '^httplib\.h$'                        'tests/ bench/'
    '^boost/'                             'harbour/Server.cpp harbour/ServerCore.h harbour/Connection.'
)
# One pass over every include of a library header; bash's own matching, since a process per line
# takes minutes on a busy machine.
while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    [[ "$rest" =~ \#include\ \<([^\>]*)\> ]] || continue
    target=${BASH_REMATCH[1]}
    for ((i = 0; i < ${#outside[@]}; i += 2)); do
        pattern=${outside[i]}
        places=${outside[i + 1]}
        [[ "$target" =~ $pattern ]] || continue
        ok=0
        for place in $places; do
            [[ "$file" == "$place"* ]] && ok=1
        done
        if [ $ok = 0 ]; then
            echo "$file:$line: only $places may include <$target>"
            status=1
        fi
    done
done < <(grep -rn --include='*.h' --include='*.cpp' '#include <' src harbour tests bench fuzz tools 2>/dev/null || true)

[ $status -eq 0 ] && echo "include directions: every include points into its own folder or down, and each outside library is included only where it belongs"
exit $status
