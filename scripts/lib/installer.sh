# shellcheck shell=bash
# The Windows setup program: made by scripts/windows-package from the folder the zip is made of,
# with NSIS (resources/windows/quellin.nsi), and checked under Wine by scripts/windows-test.

# Writes to OUT_DIR the two lists the setup script includes: install.nsh (a SetOutPath and File
# line for every file of STAGE, folder by folder) and uninstall.nsh (a Delete line for each, then
# the folders, deepest first, removed only when empty).
# shellcheck disable=SC2016 # $INSTDIR is NSIS's, written as it stands
quellin_installer_lists() {
    local stage="$1" out_dir="$2"
    local install="$out_dir/install.nsh" uninstall="$out_dir/uninstall.nsh"
    : >"$install"
    : >"$uninstall"
    local dir file rel
    while read -r dir; do
        rel="${dir#"$stage"}"
        rel="${rel#/}"
        printf 'SetOutPath "$INSTDIR%s"\n' "${rel:+\\${rel//\//\\}}" >>"$install"
        while read -r file; do
            printf 'File "%s"\n' "$file" >>"$install"
            rel="${file#"$stage"/}"
            printf 'Delete "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$uninstall"
        done < <(find "$dir" -maxdepth 1 -type f | sort)
    done < <(find "$stage" -type d | sort)
    printf 'SetOutPath "$INSTDIR"\n' >>"$install"
    while read -r dir; do
        rel="${dir#"$stage"/}"
        printf 'RMDir "$INSTDIR\\%s"\n' "${rel//\//\\}" >>"$uninstall"
    done < <(find "$stage" -mindepth 1 -type d | sort -r)
}

# Makes SETUP_EXE from the files of STAGE, version VERSION: the licence page shows the package's
# copyright file. Needs makensis (Debian's nsis).
quellin_installer_build() {
    local stage="$1" version="$2" setup_exe="$3"
    local work
    work="$(mktemp -d /tmp/quellin-nsis.XXXXXX)"
    quellin_installer_lists "$stage" "$work"
    # The licence page reads Windows line ends best.
    sed 's/$/\r/' resources/debian/copyright >"$work/licence.txt"
    if ! makensis -V2 -INPUTCHARSET UTF8 \
        "-DVERSION=$version" \
        "-DFILES=$work/install.nsh" "-DUNFILES=$work/uninstall.nsh" \
        "-DLICENSE=$work/licence.txt" "-DICON=$PWD/resources/icons/quellin.ico" \
        "-DOUTFILE=$setup_exe" resources/windows/quellin.nsi >"$work/makensis.log" 2>&1; then
        echo "makensis failed:" >&2
        cat "$work/makensis.log" >&2
        rm -rf "$work"
        return 1
    fi
    rm -rf "$work"
}
