#!/usr/bin/env bash
# Checks the Debian package as a user gets it: lintian finds no error, apt-get installs it on
# this machine, the installed tallyport and tallyport-convert pass their end-to-end runs, and
# dpkg -r removes it with nothing of it left behind.
# Usage: deb_install_test.sh DEB
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "$1")

fail() {
    echo "deb_install_test: $*" >&2
    exit 1
}
installed() { dpkg-query -W -f='${Status}' tallyport 2>/dev/null | grep -q 'install ok installed'; }

if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
installed && fail "a tallyport package is installed already; remove it first"

# Warnings are shown; errors fail the test.
report=$(lintian --fail-on error "$deb" 2>&1) || { echo "$report"; fail "lintian reports errors"; }
printf '%s\n' "$report" | grep -v 'running with root privileges' || true

files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p')
remove() {
    if installed; then
        $sudo dpkg -r tallyport >/dev/null
    fi
}
trap remove EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
installed || fail "apt-get did not install the package"

[ "$(command -v tallyport)" = /usr/bin/tallyport ] || fail "tallyport is not /usr/bin/tallyport"
[ -f /usr/share/tallyport/tallyport.xml ] || fail "the FeliCa2Money rule file is missing"
desktop-file-validate /usr/share/applications/tallyport.desktop ||
    fail "the desktop entry is not valid"
window/tests/end_to_end.sh /usr/bin/tallyport window/tests/data
# The installed converter must say the version the package carries.
version=$(dpkg-deb -f "$deb" Version)
bash tests/cli_test.sh /usr/bin/tallyport-convert tests/fixtures "${version%-*}"

$sudo dpkg -r tallyport >/dev/null
installed && fail "dpkg -r left the package installed"
dpkg-query -W tallyport >/dev/null 2>&1 && fail "dpkg still knows the package after dpkg -r"
while IFS= read -r file; do
    [ ! -e "$file" ] || fail "$file is left after dpkg -r"
done <<<"$files"
for folder in /usr/share/tallyport /usr/share/doc/tallyport; do
    [ ! -e "$folder" ] || fail "$folder is left after dpkg -r"
done
echo "deb_install_test: lintian clean of errors; installed, run end to end and removed cleanly"
