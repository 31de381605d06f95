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
# machine, "8/" runs 8 at a time there; "ssh -p 2222 alice@node1" for another port). A remote
# run works in a private directory of its own, from which its files come back. Every remote
# machine needs strukta (on its PATH, in ~/.local/bin or named with --program), rsync and perl.
# --jobs N runs N at a time on this machine and on every machine given without a count
# (default: as many as each has cores).
# --program names strukta on every machine (default: this build's on this machine).
# --prepare only writes DIR with the project and runs.tsv, for runs started some other way (a
# Slurm array job, see docs/parameter-studies.md); --collect DIR then writes their table.csv.
# The exit status is 0 when every run has a result, 1 when any failed or was stopped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

# Writes table.csv in the current directory: one row per line of runs.tsv, in run order; a run
# that left no summary is listed as failed, with the last line of its log as the reason. Paths
# in a summary that came back from another machine are made this machine's. Prints how the runs
# ended; returns 1 when any run failed or was stopped.
collect() {
  /usr/bin/env python3 - runs.tsv table.csv <<'PY'
import csv, json, os, sys
runs_file, table_file = sys.argv[1], sys.argv[2]
here = os.getcwd()
with open(runs_file, newline="") as f:
    runs = list(csv.reader(f, delimiter="\t"))
header, rows = runs[0], runs[1:]
# GNU parallel's record of each job (host, exit status), numbered in the order of runs.tsv.
jobs = {}
try:
    with open("joblog.tsv", newline="") as f:
        for job in csv.DictReader(f, delimiter="\t"):
            jobs[job["Seq"]] = job
except OSError:
    pass

def local(name):
    path = os.path.join(here, name)
    return path if os.path.exists(path) else ""

def relocate(summary):
    """Points the summary's paths that do not exist here at the files of the same name here."""
    changed = False
    outputs = summary.get("outputs", {})
    for kind, path in outputs.items():
        if isinstance(path, str) and not os.path.exists(path) and local(os.path.basename(path)):
            outputs[kind] = local(os.path.basename(path))
            changed = True
    project = summary.get("project")
    if isinstance(project, str) and not os.path.exists(project) and \
            local(os.path.basename(project)):
        summary["project"] = local(os.path.basename(project))
        changed = True
    return changed

def reason_in_log(name):
    """The last complaint of the program or of study-run.sh in a log, else its last line."""
    try:
        with open(name, errors="replace") as f:
            lines = [line.strip() for line in f if line.strip()]
    except OSError:
        return ""
    said = [line for line in lines if line.startswith(("strukta: ", "study-run.sh: "))]
    return (said or lines or [""])[-1]

fields = ["outcome", "iterations", "final_volume_fraction", "final_mean_compliance",
          "wall_time_s", "volume_fraction", "evolution_rate", "filter_radius", "tolerance",
          "max_iterations", "keep_load_plates", "picture", "message", "reason", "host",
          "exit_status", "summary", "log"]
count = {}
with open(table_file, "w", newline="") as f:
    table = csv.writer(f)
    table.writerow(header + fields)
    for seq, row in enumerate(rows, 1):
        run = "run-%s" % row[0]
        job = jobs.get(str(seq), {})
        values = {"host": {":": "local"}.get(job.get("Host"), job.get("Host", "")),
                  "log": local(run + ".log")}
        if job.get("Signal", "0") != "0":
            values["exit_status"] = "signal " + job["Signal"]
        else:
            values["exit_status"] = job.get("Exitval", "")
        try:
            with open(run + ".json") as s:
                summary = json.load(s)
            if not isinstance(summary, dict) or "outcome" not in summary:
                raise ValueError("%s.json holds no outcome" % run)
        except (OSError, ValueError) as error:
            summary = None
            status = values["exit_status"]
            ended = ""
            if job:
                ended = " (ended by %s)" % status if status.startswith("signal") else \
                    " (exit status %s)" % status
            problem = reason_in_log(run + ".log") or str(error)
            values.update(outcome="failed", reason="no summary%s: %s" % (ended, problem),
                          message="no summary: %s" % error)
        if summary is not None:
            if relocate(summary):
                with open(run + ".json.part", "w") as s:
                    json.dump(summary, s, indent=4)
                os.replace(run + ".json.part", run + ".json")
            values.update(summary, **summary.get("parameters", {}))
            values["picture"] = summary.get("outputs", {}).get("picture", "")
            values["summary"] = local(run + ".json")
            if values.get("outcome") in ("failed", "stopped"):
                values["reason"] = (values.get("message") or "").split("\n")[0]
        count[values["outcome"]] = count.get(values["outcome"], 0) + 1
        cell = lambda v: "" if v is None else json.dumps(v) if isinstance(v, bool) else v
        table.writerow(row + [cell(values.get(k)) for k in fields])
print("study.sh: %d runs: %s" % (len(rows), ", ".join(
    "%d %s" % (n, outcome) for outcome, n in sorted(count.items()))))
sys.exit(1 if count.get("failed") or count.get("stopped") else 0)
PY
}

jobs=""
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
      status=0
      collect || status=$?
      echo "study.sh: table written to $2/table.csv"
      exit "$status"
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
[[ -z $jobs || $jobs =~ ^[1-9][0-9]*$ ]] || { echo "study.sh: --jobs $jobs is no count" >&2; exit 2; }

# Every machine without a count of its own runs --jobs at a time, else as many as it has cores.
logins=()
remote=false
if [ -n "$sshlogin" ]; then
  IFS=, read -ra entries <<<"$sshlogin"
  for entry in "${entries[@]}"; do
    [[ $entry =~ ^[0-9]+/ || -z $jobs ]] || entry="$jobs/$entry"
    [[ ${entry#*/} = : || $entry = : ]] || remote=true
    logins+=("$entry")
  done
fi
if $remote; then
  command -v rsync >/dev/null || { echo "study.sh: rsync is missing" >&2; exit 2; }
fi

# A relative path to the program is one from here, not from the study directory.
if [[ $program = */* && $program != /* && $program != "~/"* ]]; then
  program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
fi
# This machine runs the build tree's program when there is one; the others their installed one.
local_program=$program
if [ -z "$program" ] && [ -x "$root/build/bin/strukta" ]; then
  local_program="$root/build/bin/strukta"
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

# One batch run per line of runs.tsv; column k+1 holds the value of the k-th swept option. A
# run on this machine works in the study directory; one elsewhere in a private directory that
# GNU parallel makes for it under ~/.parallel/tmp there, fills with the project and study-run.sh,
# brings the results back from and removes. So no run ever works in the study directory of
# another machine, even when both see the same one (a shared home, the same absolute path).
cp "$root/scripts/study-run.sh" study-run.sh
options=""
for i in "${!names[@]}"; do
  options+=" --${names[$i]} {$((i + 2))}"
done
where=(--jobs "${jobs:-100%}")
if ((${#logins[@]})); then
  where=(--jobs 100% --sshlogin "$(IFS=,; echo "${logins[*]}")")
fi
if $remote; then
  where+=(--workdir ... --transferfile "$base" --transferfile study-run.sh --cleanup
          --return run-{1}.json --return run-{1}.png --return run-{1}.log
          --return run-{1}.engine.log)
fi
echo "study.sh: ${#combos[@]} runs of $base in $out${sshlogin:+ on $(IFS=,; echo "${logins[*]}")}"
# An interrupted study still collects what its runs left: stopped runs write their summaries.
trap 'echo "study.sh: interrupted" >&2' INT TERM
parallel --header : --colsep '\t' --joblog joblog.tsv --halt never "${where[@]}" \
  "test \"\$PARALLEL_SSHLOGIN\" = : && cd $(printf %q "$PWD");" \
  "sh study-run.sh $(printf '%q %q' "$program" "$local_program") run-{1}" \
  "$(printf %q "$base") --optimize$options" :::: runs.tsv \
  2> >(grep -v -e 'link_stat .* failed: No such file' -e 'files/attrs were not transferred' >&2) ||
  true
wait

status=0
collect || status=$?
echo "study.sh: table written to $out/table.csv"
exit "$status"
