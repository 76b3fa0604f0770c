# The README's program built with the compiler and pkg-config alone, as the README says:
# the language standard comes from pkg-config's flags.
source "$(dirname "$0")/lib.sh"

readme_block "// mygame.cpp" "$work/mygame.cpp"
export PKG_CONFIG_PATH=$VORLATH_PREFIX/$VORLATH_LIBDIR/pkgconfig
cd "$work"
# shellcheck disable=SC2046 # the flags are meant to be split
g++ mygame.cpp -o mygame $(pkg-config --cflags --libs vorlath) $(sanitizer_flags)
run_readme_program "$work/mygame"
