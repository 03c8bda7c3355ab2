# Turns the machine's binary apt sources into deb822 source entries.
# Input: every file apt reads (deb822 *.sources and one-line sources.list form);
# the file kind is told by its name. Only suites of this release (codename or
# codename-*) are kept, so third-party repositories, which rarely publish
# sources, cannot break `apt-get update`.
# Variables: codename (e.g. bookworm).

function keep_suite(s) { return s == codename || index(s, codename "-") == 1 }

function emit(uris, suites, comps, extra,    n, i, kept, parts, key) {
    n = split(suites, parts, /[ \t]+/)
    kept = ""
    for (i = 1; i <= n; i++)
        if (parts[i] != "" && keep_suite(parts[i])) kept = kept (kept == "" ? "" : " ") parts[i]
    if (kept == "" || uris == "") return
    key = uris "|" kept "|" comps
    if (key in seen) return
    seen[key] = 1
    if (emitted++) print ""
    print "Types: deb-src"
    print "URIs: " uris
    print "Suites: " kept
    if (comps != "") print "Components: " comps
    if (extra != "") printf "%s", extra
}

# One-line form: deb [opt=val ...] uri suite [component ...]
function one_line(line,    opts, n, f, i, j, extra, kv, comps, name) {
    sub(/^[ \t]*deb[ \t]+/, "", line)
    extra = ""
    if (line ~ /^\[/) {
        opts = substr(line, 2, index(line, "]") - 2)
        line = substr(line, index(line, "]") + 1)
        n = split(opts, f, /[ \t]+/)
        for (i = 1; i <= n; i++) {
            if (split(f[i], kv, "=") != 2) continue
            if (kv[1] == "signed-by") name = "Signed-By"
            else if (kv[1] == "trusted") name = "Trusted"
            else continue
            extra = extra name ": " kv[2] "\n"
        }
    }
    n = split(line, f, /[ \t]+/)
    i = 1
    while (i <= n && f[i] == "") i++
    comps = ""
    for (j = i + 2; j <= n; j++) if (f[j] != "") comps = comps (comps == "" ? "" : " ") f[j]
    emit(f[i], f[i + 1], comps, extra)
}

function flush_stanza(    i, name, types, enabled, extra) {
    if (nf == 0) return
    types = ""; enabled = "yes"; extra = ""
    for (i = 1; i <= nf; i++) {
        name = tolower(fname[i])
        if (name == "types") types = " " fval[i] " "
        else if (name == "enabled") enabled = tolower(fval[i])
        else if (name != "uris" && name != "suites" && name != "components" && name != "architectures")
            extra = extra fname[i] ":" fraw[i] "\n"
    }
    # A stanza that already carries deb-src needs no twin.
    if (enabled != "no" && types ~ /[ \t]deb[ \t]/ && types !~ /[ \t]deb-src[ \t]/)
        emit(field("uris"), field("suites"), field("components"), extra)
    nf = 0
}

function field(n,    i) {
    for (i = 1; i <= nf; i++) if (tolower(fname[i]) == n) return fval[i]
    return ""
}

FNR == 1 { flush_stanza(); deb822 = (FILENAME ~ /\.sources$/) }

deb822 {
    if ($0 ~ /^[ \t]*#/) next
    if ($0 ~ /^[ \t]*$/) { flush_stanza(); next }
    if ($0 ~ /^[ \t]/) {                     # continuation of the previous field
        if (nf) { fraw[nf] = fraw[nf] "\n" $0; fval[nf] = fval[nf] " " $0 }
        next
    }
    nf++
    fname[nf] = substr($0, 1, index($0, ":") - 1)
    fraw[nf] = substr($0, index($0, ":") + 1)
    fval[nf] = fraw[nf]
    gsub(/^[ \t]+|[ \t]+$/, "", fval[nf])
    next
}

/^[ \t]*deb[ \t]/ { one_line($0) }

END { flush_stanza() }
