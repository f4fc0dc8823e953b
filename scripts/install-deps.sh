#!/usr/bin/env bash
# Installs what Pelt needs from Debian 12: `--runtime` for building and
# running, `--tests` for that plus everything the tests use, `--bench` for
# that plus what the benchmarks compare against.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libx11-dev libxcb1-dev libxcb-xkb-dev libdbusmenu-glib-dev
  nlohmann-json3-dev libboost-dev libidn2-dev libicu-dev
  # the public suffix list, to tell which links belong to the page's own site
  libpsl-dev publicsuffix
  fonts-noto-cjk xvfb openbox dbus dbus-x11 imagemagick x11-utils xdotool
  # the spell checker of the site's text fields (enchant's hunspell module)
  # with its English dictionary; other languages: hunspell-de-de and so on
  libenchant-2-2 hunspell-en-us
)
test_packages=(
  libgtest-dev libgmock-dev libxi-dev
  clang-19 libclang-rt-19-dev
  chromium
  wmctrl curl libglib2.0-bin xclip mount util-linux
  # a keyboard layout switch on the virtual desktop
  x11-xkb-utils
  # a second spelling dictionary: the site's text checked in two languages
  hunspell-de-de
  # the desktop's own shortcuts: a stand-in portal on a private session bus,
  # and GNOME's keybinding schemas for GSettings' keyfile backend
  python3-dbus python3-gi gnome-settings-daemon-common
  # a headless Wayland session: sway with Xwayland, a native Wayland window
  # and a Wayland keyboard that presses the session's shortcut
  sway xwayland foot wtype
  # the desktop's notification service, and the engine's stand-in camera
  # and microphone (GStreamer's test sources)
  dunst gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # Debian's EasyList and EasyPrivacy, which the ad-blocking test compiles
  webext-ublock-origin-chromium
  # two StatusNotifier hosts that draw tray icons on the virtual desktop
  haskell-gtk-sni-tray-utils haskell-status-notifier-item-utils xfce4-panel
  # the Debian package's checks: its tools' verdicts and its manual pages
  lintian appstream desktop-file-utils man-db
)
# nginx only for comparison: tests/bench/handoff.sh starts its own on a
# loopback port. Where systemd runs, the package also starts the system's
# nginx on port 80 (`systemctl disable --now nginx` stops it).
bench_packages=(
  nginx-light
)

want=("${build_packages[@]}")
if [[ "${1:-}" == "--tests" || "${1:-}" == "--bench" ]]; then
  want+=("${test_packages[@]}")
  [[ "${1:-}" == "--bench" ]] && want+=("${bench_packages[@]}")
  # Node.js may come from elsewhere (with its own npm); Debian's packages
  # are only needed when there is none.
  command -v node >/dev/null || want+=(nodejs)
  command -v npm >/dev/null || want+=(npm)
fi

missing=()
for package in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
    || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  # Another package manager at work (unattended upgrades on a fresh
  # machine, a software centre) holds the lock for a while: wait for it, up
  # to ten minutes, rather than fail at once.
  wait_for_lock=(-o DPkg::Lock::Timeout=600)
  "${sudo_cmd[@]}" apt-get "${wait_for_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${wait_for_lock[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
