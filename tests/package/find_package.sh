# The README's "Make your own game" program, built as written with its CMakeLists.txt
# against the installed engine (find_package(Vorlath)), runs headless and shuts down; the
# installed engine reports the project's version.
source "$(dirname "$0")/lib.sh"

readme_block "// mygame.cpp" "$work/mygame.cpp"
readme_block "# CMakeLists.txt" "$work/CMakeLists.txt"
cmake -S "$work" -B "$work/build" -DCMAKE_PREFIX_PATH="$VORLATH_PREFIX" \
  -DCMAKE_EXE_LINKER_FLAGS="$(sanitizer_flags)" >/dev/null
cmake --build "$work/build" >/dev/null
run_readme_program "$work/build/mygame"

(
  export CMAKE_PREFIX_PATH=$VORLATH_PREFIX PKG_CONFIG_PATH=$VORLATH_PREFIX/$VORLATH_LIBDIR/pkgconfig
  expect_installed_version
)
