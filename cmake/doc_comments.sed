# Section rulers ("// ---- name ----") stay plain comments; every other // comment
# becomes a documentation comment of what follows it.
/^ *\/\/ ----/b
s|^\( *\)// |\1/// |
