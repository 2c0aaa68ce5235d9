# shellcheck shell=bash disable=SC2034 # the variables are for the scripts that source this file
# Used by scripts/test when CI=true: the format check before the build and the clang-tidy check
# after it. Each prints what it checked and how long it took, and ends the calling script on a
# finding.

# The Debian packages the checks need on top of the build's.
QUELLIN_CHECK_PACKAGES=(clang-format clang-tidy)

# A commit whose message has a line "Landed: <what>" marks the end of a piece of work that
# landed; clang-tidy checks what changed since the last one.
QUELLIN_LANDING_MARKER='^Landed: '

quellin_check_fail() {
    echo "check: $*" >&2
    exit 1
}

# Every tracked C++ file must be as clang-format (.clang-format) lays it out.
quellin_check_format() {
    local started=$SECONDS
    local -a files
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
    [ ${#files[@]} -gt 0 ] || quellin_check_fail "no C++ files are tracked"
    if ! clang-format --dry-run --Werror -- "${files[@]}"; then
        quellin_check_fail "these files need clang-format -i (see above)"
    fi
    echo "check: ${#files[@]} C++ files are formatted ($((SECONDS - started)) s)"
}

# Prints the commit that clang-tidy compares with: the last landing before HEAD, or HEAD's parent
# when no earlier commit is marked. Prints nothing when HEAD has no parent.
quellin_check_base() {
    git rev-parse --verify -q 'HEAD~1^{commit}' >/dev/null || return 0
    local landing
    landing=$(git log -n 1 --format=%H -E --grep="$QUELLIN_LANDING_MARKER" 'HEAD~1')
    if [ -n "$landing" ]; then
        echo "$landing"
    else
        git rev-parse 'HEAD~1'
    fi
}

# Prints the .cpp files to check, one a line: those changed since BASE (every tracked one when
# BASE is empty), plus the .cpp file beside each changed header, that still exist and that the
# build compiles (build folder $2's compile_commands.json).
quellin_check_tidy_files() {
    local base=$1 build_dir=$2
    local -a changed
    if [ -n "$base" ]; then
        mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h')
    else
        mapfile -t changed < <(git ls-files -- '*.cpp' '*.h')
    fi
    local root compiled file
    root=$(pwd)
    compiled=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build_dir/compile_commands.json")
    for file in "${changed[@]}"; do
        file=${file%.h}
        file=${file%.cpp}.cpp
        if [ -f "$file" ] && grep -qxF "$root/$file" <<<"$compiled"; then
            echo "$file"
        fi
    done | sort -u
}

# clang-tidy (.clang-tidy) over the .cpp files changed since the last landing, with the compile
# commands of build folder $1, one file per core at a time.
quellin_check_tidy() {
    local build_dir=$1
    local started=$SECONDS
    [ -f "$build_dir/compile_commands.json" ] ||
        quellin_check_fail "no $build_dir/compile_commands.json"
    local base
    base=$(quellin_check_base)
    local -a files
    mapfile -t files < <(quellin_check_tidy_files "$base" "$build_dir")
    local since="${base:0:12}"
    [ -n "$since" ] || since="the first commit"
    if [ ${#files[@]} -eq 0 ]; then
        echo "check: clang-tidy: no compiled .cpp file changed since $since"
        return 0
    fi
    local logs
    logs=$(mktemp -d)
    # Each file's findings go to a log of its own, shown whole once all have run.
    local status=0
    # shellcheck disable=SC2016 # sh expands $1..$3 itself
    printf '%s\n' "${files[@]}" |
        xargs -P "$(nproc)" -I{} sh -c \
            'clang-tidy --quiet -p "$1" "$2" >"$3/$(echo "$2" | tr / _).log" 2>&1' \
            sh "$build_dir" {} "$logs" || status=1
    # clang-tidy counts the warnings it hid in Qt's and the system's headers; those counts are noise.
    cat "$logs"/*.log | grep -Ev '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true
    rm -rf "$logs"
    [ "$status" -eq 0 ] ||
        quellin_check_fail "clang-tidy found problems in the files changed since $since (above)"
    echo "check: clang-tidy: ${#files[@]} files changed since $since are clean" \
        "($((SECONDS - started)) s)"
}
