#!/usr/bin/env bash
# Regenerates every picture and number the README shows from the real programs in batch mode:
# the analysis of the cantilever example, its converged design, its history plot and the number
# of iterations it takes, and the smoothed outline of the converged half MBB beam. Builds first (scripts/readme-pictures.sh [BUILD_DIR], default build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
"$root/scripts/build.sh" "$build" >/dev/null
strukta="$root/$build/bin/strukta"

# A private data directory: the runs use their own workspace and settings.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"

example="$root/examples/cantilever.xml"
"$strukta" --batch "$example" --analysis --screenshot "$root/docs/analysis.png" >/dev/null 2>&1
out=$("$strukta" --batch "$example" --optimize --screenshot "$root/docs/converged.png" \
    --history "$root/docs/history.png" 2>/dev/null)
iterations=$(sed -n 's/^Iterations run: //p' <<<"$out")
outcome=$(grep -m1 -E "^Optimization (converged|reached)" <<<"$out" || true)
if [ -z "$iterations" ] || [ "$outcome" != "Optimization converged to a solution" ]; then
    echo "readme-pictures: the cantilever did not converge: $outcome" >&2
    exit 1
fi

# The sentence before the converged design names the iteration count.
perl -0pi -e "s/after \\d+(\\s+)iterations it has converged/after $iterations\$1iterations it has converged/" \
    "$root/README.md"
grep -q "after $iterations" "$root/README.md" || {
    echo "readme-pictures: README.md has no sentence for the iteration count" >&2
    exit 1
}
# The smoothed outline of the converged half MBB beam, as the design export writes it.
"$strukta" --batch "$root/examples/mbb.xml" --optimize --smooth \
    --export-design "$root/docs/mbb-smoothed.svg" >/dev/null 2>&1
echo "docs/analysis.png, docs/converged.png, docs/history.png, docs/mbb-smoothed.svg;" \
    "$iterations iterations"
