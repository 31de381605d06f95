#!/usr/bin/env bash
# Runs a parameter study of one project: every combination of the given values, each as one
# batch optimization, side by side with GNU parallel on the local cores and, with --sshlogin,
# on other machines that have strukta installed. Collects one summary per run into table.csv.
#
#   scripts/study.sh [--jobs N] [--sshlogin LOGINS] [--program PATH] [--out DIR] [--prepare]
#                    PROJECT.xml NAME=V1,V2,... [NAME=V1,V2,... ...]
#   scripts/study.sh --collect DIR
#
# NAME is any batch option of strukta that takes a value, without its dashes (volume-fraction,
# evolution-rate, filter-radius, tolerance, max-iterations, timeout). Example, 4 x 5 = 20 runs:
#   scripts/study.sh --out mbb-study examples/mbb.xml \
#       volume-fraction=0.3,0.4,0.5,0.6 filter-radius=0.1,0.2,0.3,0.4,0.5
# DIR (default study-YYYYmmdd-HHMMSS) receives a copy of the project, runs.tsv (run number and
# values), run-N.json, run-N.png and run-N.log of every run, and table.csv.
# --sshlogin takes GNU parallel's list, e.g. ":,8/alice@node1,8/alice@node2" (":" is this
# machine); every remote machine needs strukta on its PATH.
# --prepare only writes DIR with the project and runs.tsv, for runs started some other way (a
# Slurm array job, see docs/parameter-studies.md); --collect DIR then writes their table.csv.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

# Writes table.csv in the current directory: one row per line of runs.tsv, in run order; a run
# that left no summary is listed as failed.
collect() {
  /usr/bin/env python3 - runs.tsv table.csv <<'PY'
import csv, json, sys
runs_file, table_file = sys.argv[1], sys.argv[2]
with open(runs_file, newline="") as f:
    runs = list(csv.reader(f, delimiter="\t"))
header, rows = runs[0], runs[1:]
fields = ["outcome", "iterations", "final_volume_fraction", "final_mean_compliance",
          "wall_time_s", "volume_fraction", "evolution_rate", "filter_radius", "tolerance",
          "max_iterations", "keep_load_plates", "picture", "message"]
with open(table_file, "w", newline="") as f:
    table = csv.writer(f)
    table.writerow(header + fields)
    for row in rows:
        name = "run-%s.json" % row[0]
        try:
            with open(name) as s:
                summary = json.load(s)
        except (OSError, ValueError) as error:
            table.writerow(row + ["failed"] + [""] * (len(fields) - 2) +
                           ["no summary: %s" % error])
            continue
        values = dict(summary, **summary.get("parameters", {}))
        values["picture"] = summary.get("outputs", {}).get("picture", "")
        cell = lambda v: "" if v is None else json.dumps(v) if isinstance(v, bool) else v
        table.writerow(row + [cell(values.get(k)) for k in fields])
PY
}

jobs=$(nproc)
sshlogin=""
program=""
prepare=false
out="study-$(date +%Y%m%d-%H%M%S)"
while (($#)); do
  case "$1" in
    --jobs|-j) jobs=$2; shift 2 ;;
    --sshlogin|-S) sshlogin=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --prepare) prepare=true; shift ;;
    --collect)
      cd "$2" && [ -f runs.tsv ] || { echo "study.sh: no runs.tsv in $2" >&2; exit 2; }
      collect
      echo "study.sh: table written to $2/table.csv"
      exit 0
      ;;
    -h|--help) usage ;;
    --*) echo "study.sh: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
(($# >= 2)) || usage
project=$1; shift
[ -f "$project" ] || { echo "study.sh: no project file $project" >&2; exit 2; }
command -v parallel >/dev/null || { echo "study.sh: GNU parallel is missing" >&2; exit 2; }

# Remote machines run the installed program; locally the build tree's one serves as well.
if [ -z "$program" ]; then
  if [ -z "$sshlogin" ] && [ -x "$root/build/bin/strukta" ]; then
    program="$root/build/bin/strukta"
  else
    program=strukta
  fi
fi

# Every combination of the values, one line each after the run number.
names=()
combos=("")
for sweep in "$@"; do
  name=${sweep%%=*}
  values=${sweep#*=}
  if [ "$name" = "$sweep" ] || [ -z "$values" ]; then
    echo "study.sh: $sweep is not NAME=V1,V2,..." >&2
    exit 2
  fi
  names+=("$name")
  IFS=, read -ra list <<<"$values"
  next=()
  for combo in "${combos[@]}"; do
    for value in "${list[@]}"; do
      next+=("$combo"$'\t'"$value")
    done
  done
  combos=("${next[@]}")
done

mkdir -p "$out"
base=$(basename "$project")
cp "$project" "$out/$base"
cd "$out"
{
  printf 'run'
  printf '\t%s' "${names[@]}"
  printf '\n'
  n=0
  for combo in "${combos[@]}"; do
    n=$((n + 1))
    printf '%04d%s\n' "$n" "$combo"
  done
} >runs.tsv
if $prepare; then
  echo "study.sh: ${#combos[@]} runs of $base planned in $out/runs.tsv"
  exit 0
fi

# One batch run per line of runs.tsv; column k+1 holds the value of the k-th swept option.
options=""
for i in "${!names[@]}"; do
  options+=" --${names[$i]} {$((i + 2))}"
done
remote=()
if [ -n "$sshlogin" ]; then
  remote=(--sshlogin "$sshlogin" --basefile "$base" --workdir .
          --return run-{1}.json --return run-{1}.png --return run-{1}.log --cleanup)
fi
echo "study.sh: ${#combos[@]} runs of $base in $out, $jobs at a time per machine"
status=0
parallel --header : --colsep '\t' --jobs "$jobs" --joblog joblog.tsv --halt never \
  "${remote[@]}" \
  "$program --batch $base --optimize$options --summary run-{1}.json --picture run-{1}.png \
   >run-{1}.log 2>&1" :::: runs.tsv || status=$?

collect
echo "study.sh: table written to $out/table.csv"
exit "$status"
