# Doxygen's input filter for the public headers: their plain // comments become
# documentation comments, line for line, so every warning names the header's own line.
#   - The comment block at the top of a header describes the file (\file), and the file
#     and everything it declares join the group of its subsystem, named after its folder
#     (engine/audio/audio.h: group "audio"; menus/menu.h: group "menus").
#   - A comment on lines of its own documents what follows it; a comment after code on the
#     same line documents that code (a field, an enumerator), and so do the comment lines
#     below it that start in the same column.
#   - Section rulers ("// ---- name ----") and comments after braces stay plain.
#   - Forward declarations ("struct Sound;") are dropped, so that the comment above one
#     stays with the declaration it was written for.
#   - Doxygen does not warn of an enumerator without a comment; this filter does, on
#     stderr, in Doxygen's own form ("header:line: warning: ...").
# Usage: awk -f doc_comments.awk HEADER
function group_of(path,    parts, n) {
  n = split(path, parts, "/")
  if (n >= 2 && parts[n - 1] == "menus") return "menus"
  if (n >= 3 && parts[n - 2] == "engine") return parts[n - 1]
  return ""
}
function file_name(path,    at) {
  path = "/" path
  at = index(path, "/engine/")
  if (at) return substr(path, at + 1)
  at = index(path, "/menus/")
  if (at) return substr(path, at + 1)
  sub(/.*\//, "", path)
  return path
}
# Comment text as Doxygen shows it as written: no command, tag or entity in it.
function plain(text) {
  gsub(/\\/, "\\\\\\\\", text)
  gsub(/[<>&@]/, "\\\\&", text)
  return text
}
# A declaration of several fields at once ("double x = 0, y = 0;  // text") as one
# declaration per field on the same line, each documented by the comment: Doxygen would
# give it to the last field only. Other code comes back as it was, with the comment after it.
function each_field(code, text,    indent, body, parts, n, i, c, depth, start, first, type, at,
                    out) {
  if (code !~ /;[ \t]*$/ || code ~ /[()<]/ || code ~ /^[ \t]*(return|typedef|using)[ \t]/)
    return code "///<" text
  match(code, /^[ \t]*/)
  indent = substr(code, 1, RLENGTH)
  body = substr(code, RLENGTH + 1)
  sub(/;[ \t]*$/, "", body)
  n = 0; depth = 0; start = 1
  for (i = 1; i <= length(body); ++i) {
    c = substr(body, i, 1)
    if (c == "{") ++depth
    else if (c == "}") --depth
    else if (c == "," && depth == 0) { parts[++n] = substr(body, start, i - start); start = i + 1 }
  }
  parts[++n] = substr(body, start)
  if (n < 2) return code "///<" text
  # The type is what comes before the first field's name.
  first = parts[1]
  at = match(first, /[A-Za-z_][A-Za-z_0-9]*[ \t]*([={[].*)?$/)
  if (at <= 1) return code "///<" text
  type = substr(first, 1, at - 1)
  out = indent first "; /**<" text " */"
  for (i = 2; i < n; ++i) {
    sub(/^[ \t]+/, "", parts[i])
    out = out " " type parts[i] "; /**<" text " */"
  }
  sub(/^[ \t]+/, "", parts[n])
  return out " " type parts[n] "; ///<" text
}
# Inside an enum's braces, an enumerator with no comment above it or after it is reported.
function check_enumerator(line, column,    code, name) {
  code = column ? substr(line, 1, column - 1) : line
  if (in_enum && code ~ /^[ \t]*}/) in_enum = 0
  if (in_enum && code ~ /^[ \t]*[A-Za-z_][A-Za-z_0-9]*[ \t]*(=[^,]*)?,?[ \t]*$/ && !column &&
      !commented) {
    name = code
    gsub(/^[ \t]+|[ \t]*(=.*)?,?[ \t]*$/, "", name)
    printf "%s:%d: warning: Enumerator %s is not documented.\n", FILENAME, FNR, name \
      > "/dev/stderr"
  }
  if (code ~ /(^|[^A-Za-z_0-9])enum([ \t]|$)/ && code ~ /{[ \t]*$/) in_enum = 1
  # A comment line of its own documents the next line; a trailing one continues below.
  commented = (line ~ /^[ \t]*\/\// && !(trailing_column && column == trailing_column))
}
# True when `text` (the code before a //) has no string left open.
function outside_string(text,    quotes) {
  quotes = gsub(/"/, "\"", text)
  return quotes % 2 == 0
}
BEGIN { in_header = 1; described = 0; in_namespace = 0; trailing_column = 0; in_enum = 0; commented = 0 }
FNR == 1 {
  group = group_of(FILENAME)
  name = file_name(FILENAME)
}
{
  line = $0
  column = index(line, "//")
  check_enumerator(line, column)
  if (FNR == 1 && line ~ /^\/\/ /) {
    # The file's own description.
    print "/// \\file " name " " plain(substr(line, 4))
    described = 1
    next
  }
  if (in_header && line ~ /^\/\//) {
    print "/// " plain(substr(line, 4))
    next
  }
  if (in_header && group != "") {
    # The group opens on the first line after the description (on a line of its own
    # Doxygen would cut the description's first sentence short): the file joins it, and
    # so does everything declared below. Before the line's code, or after a directive.
    opening = "/** \\addtogroup " group " */ /** @{ */"
    if (described) opening = "/** \\file " name " \\ingroup " group " */ " opening
    if (line ~ /^[ \t]*#/ && !column) {
      line = line " " opening
    } else {
      line = opening " " line
    }
    column = index(line, "//")
  }
  in_header = 0
  if (line ~ /^[ \t]*(struct|class|union)[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*;[ \t]*$/) {
    print ""
    trailing_column = 0
    next
  }
  if (group != "" && line ~ /^namespace [A-Za-z_:]+ {[ \t]*(\/\/.*)?$/ && !in_namespace) {
    # Doxygen groups a namespace's members only from inside its braces.
    sub(/{/, "{ /** \\addtogroup " group " */ /** @{ */", line)
    print line
    in_namespace = 1
    next
  }
  if (in_namespace && line ~ /^}[ \t]*(\/\/.*)?$/) {
    print "/** @} */ " line
    in_namespace = 0
    trailing_column = 0
    next
  }
  if (line ~ /^[ \t]*\/\/ ----/) {
    print line
    trailing_column = 0
    next
  }
  if (line ~ /^[ \t]*\/\//) {
    # A comment line of its own: the rest of a comment after code when it starts in that
    # comment's column, a comment of what follows otherwise.
    if (trailing_column && column == trailing_column) {
      print substr(line, 1, column - 1) "///<" plain(substr(line, column + 2))
    } else {
      print substr(line, 1, column - 1) "///" plain(substr(line, column + 2))
      trailing_column = 0
    }
    next
  }
  trailing_column = 0
  if (column > 1) {
    code = substr(line, 1, column - 1)
    if (code ~ /[^ \t]/ && code ~ /[ \t]$/ && outside_string(code) && code !~ /[{}][ \t]*$/ &&
        code !~ /^[ \t]*}/ && code !~ /^[ \t]*#/ && substr(line, column - 1, 1) != ":") {
      print each_field(code, plain(substr(line, column + 2)))
      trailing_column = column
      next
    }
  }
  print line
}
END {
  if (group != "") print "/** @} */"
}
