# Judges benchmark figures against their goals, for scripts/bench: copies
# each line, with " MISSED" appended when the line is a figure
#   <figure>: <value> ...  (goal <goal>; yardstick ...)
# whose value misses its goal. A goal is a list of clauses separated by ", ";
# the clauses that compare are
#   [NAME] OP NUMBER[UNIT] [words]      OP: >=, <=, <, >, "at least", "under"
#   [NAME] NUMBER to NUMBER[UNIT]       a range, both ends included
# Each is checked against the figure's value: the number the value begins
# with or, after a NAME, the number that follows that name in the value
# ("median 3.25 ms, p99 16.85 ms"). The number is taken in the value's own
# unit. Every other clause ("none", "twice the floor") only describes the
# goal. A value that is not there ("n/a") misses every goal it has: the
# goal was not shown to be met.

function trim(s) {
  sub(/^ +/, "", s)
  sub(/ +$/, "", s)
  return s
}

# The number s begins with, or "" when it begins with none.
function lead_number(s) {
  if (match(s, /^-?[0-9]+(\.[0-9]+)?/)) return substr(s, 1, RLENGTH)
  return ""
}

# The number a clause compares: the value's first one, or the one after name.
function value_of(name, value,   words, n, i) {
  if (name == "") return lead_number(trim(value))
  n = split(value, words, /[ ,;()]+/)
  for (i = 1; i < n; ++i)
    if (words[i] == name) return lead_number(words[i + 1])
  return ""
}

function is_operator(word) {
  return word == ">=" || word == "<=" || word == "<" || word == ">" || word == "under" ||
         word == "at"
}

# 1 when the clause compares and the value misses it; 0 otherwise.
function clause_missed(clause, value,   t, n, i, name, op, goal, low, high, v) {
  n = split(trim(clause), t, / +/)
  i = 1
  if (n >= 2 && lead_number(t[1]) == "" && !is_operator(t[1]) &&
      (is_operator(t[2]) || lead_number(t[2]) != "")) {
    name = t[1]
    i = 2
  }
  if (t[i] == "at" && t[i + 1] == "least") {
    op = ">="
    goal = lead_number(t[i + 2])
  } else if (is_operator(t[i]) && t[i] != "at") {
    op = t[i]
    goal = lead_number(t[i + 1])
  } else if (lead_number(t[i]) != "" && t[i + 1] == "to" && lead_number(t[i + 2]) != "") {
    op = "to"
    low = lead_number(t[i])
    high = lead_number(t[i + 2])
  }
  if (op == "" || (op != "to" && goal == "")) return 0
  v = value_of(name, value)
  if (v == "") return 1
  v += 0
  if (op == ">=") return !(v >= goal + 0)
  if (op == ">") return !(v > goal + 0)
  if (op == "<=") return !(v <= goal + 0)
  if (op == "<" || op == "under") return !(v < goal + 0)
  return !(v >= low + 0 && v <= high + 0)
}

{
  line = $0
  at = index(line, "(goal ")
  if (at) {
    at += 1
  } else {
    at = index(line, "; goal ")
    if (at) at += 2
  }
  colon = index(line, ": ")
  missed = 0
  if (at && colon && colon < at) {
    value = substr(line, colon + 2, at - colon - 2)
    goal = substr(line, at + 5)
    if (index(goal, ";")) goal = substr(goal, 1, index(goal, ";") - 1)
    else sub(/\)[^)]*$/, "", goal)
    n = split(goal, clauses, /, /)
    for (c = 1; c <= n; ++c)
      if (clause_missed(clauses[c], value)) missed = 1
  }
  print missed ? line " MISSED" : line
}
