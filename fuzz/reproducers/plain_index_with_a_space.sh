#!/usr/bin/env bash
# A plain volume index that `restool create --format vol` writes under a
# name other than vol.cnf is read as one, the README says, "under any
# name". One that lists a name with a space (or a byte outside printable
# ASCII) is not: such a name is not plausible, so the index scores nothing
# and the file is refused as no format at all. Found while writing the
# oracle of restool_detection, whose own check of this rule is limited to
# names of printable ASCII without spaces.
#   fuzz/reproducers/plain_index_with_a_space.sh [RESTOOL]
# Prints what list says; today: "not a resource file, archive or volume
# index" and status 2.
set -u
restool=${1:-build/default/restool/restool}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$restool" create -q --format vol "$dir/index.bin" "A B" C
"$restool" list "$dir/index.bin"
echo "status $?"
