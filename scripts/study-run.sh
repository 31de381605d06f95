#!/bin/sh
# Runs one batch run of a parameter study in the current directory; scripts/study.sh starts it
# on every machine of the study, so it is plain sh.
#
#   sh study-run.sh REMOTE-PROGRAM LOCAL-PROGRAM RUN STRUKTA-OPTIONS...
#
# The program is LOCAL-PROGRAM on the machine that runs the study (GNU parallel's sshlogin ":")
# and REMOTE-PROGRAM elsewhere; an empty one is strukta on the PATH, else ~/.local/bin/strukta
# (where "cmake --install build --prefix ~/.local" puts it, a directory a non-interactive ssh
# command does not have on its PATH). RUN.json, RUN.png and RUN.log (all the run prints) are
# written here.
program=$1
if [ "${PARALLEL_SSHLOGIN:-:}" = : ]; then
  program=$2
fi
run=$3
shift 3
wanted=${program:-strukta on the PATH or in ~/.local/bin}
case $program in
  "") program=$(command -v strukta 2>/dev/null) || program=$HOME/.local/bin/strukta ;;
  "~/"*) program=$HOME/${program#"~/"} ;;
  */*) ;;
  *) program=$(command -v "$program" 2>/dev/null) || program=$wanted ;;
esac
if [ ! -x "$program" ]; then
  echo "study-run.sh: $(hostname) has no $wanted to run (study.sh --program names it)" >"$run.log"
  exit 127
fi
exec "$program" --batch "$@" --summary "$run.json" --picture "$run.png" >"$run.log" 2>&1
