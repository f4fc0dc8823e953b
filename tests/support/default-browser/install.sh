#!/bin/sh
# Makes the stand-in browser (recorder.sh) the desktop's default handler for
# http and https addresses inside a private XDG configuration:
#
#   install.sh [--log FILE] [--mode record|fetch] CONFIG_HOME DATA_HOME
#
# Run the program under test with XDG_CONFIG_HOME=CONFIG_HOME and
# XDG_DATA_HOME=DATA_HOME. GIO then finds DATA_HOME/applications/
# pelt-test-browser.desktop (no desktop database needed) and, through
# CONFIG_HOME/mimeapps.list, launches it for x-scheme-handler/http and https.
# The recorder is copied to DATA_HOME/pelt-test-browser/; without --log it
# writes DATA_HOME/pelt-test-browser/opened.log. Prints the log file's path.
set -eu

log=
mode=record
while [ $# -gt 0 ]; do
  case $1 in
    --log) log=$2; shift 2 ;;
    --mode) mode=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "install.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: install.sh [--log FILE] [--mode record|fetch] CONFIG_HOME DATA_HOME" >&2
  exit 2
fi
case $mode in record|fetch) ;; *) echo "install.sh: mode must be record or fetch" >&2; exit 2 ;; esac

mkdir -p "$1" "$2"
config_home=$(readlink -f "$1")
data_home=$(readlink -f "$2")
home=$data_home/pelt-test-browser
[ -n "$log" ] || log=$home/opened.log
case $log in /*) ;; *) log=$(pwd)/$log ;; esac

# The Exec line quotes the path; keep out the characters that would need
# escaping there (and field codes).
case $home in *[\"\`\$\\%]*)
  echo "install.sh: unsupported character in $home" >&2; exit 2 ;;
esac

mkdir -p "$home" "$data_home/applications"
cp "$(dirname "$(readlink -f "$0")")/recorder.sh" "$home/recorder"
chmod 755 "$home/recorder"
printf '%s\n' "$log" >"$home/log-path"
printf '%s\n' "$mode" >"$home/mode"
: >>"$log"

cat >"$data_home/applications/pelt-test-browser.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Pelt test browser
Exec="$home/recorder" %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
Terminal=false
NoDisplay=true
ENTRY

cat >"$config_home/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/http=pelt-test-browser.desktop
x-scheme-handler/https=pelt-test-browser.desktop

[Added Associations]
x-scheme-handler/http=pelt-test-browser.desktop;
x-scheme-handler/https=pelt-test-browser.desktop;
LIST

printf '%s\n' "$log"
