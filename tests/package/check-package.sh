#!/usr/bin/env bash
# Builds the Debian package from a built tree, unpacks it into a temporary
# root and checks its files and dependencies; then starts the unpacked program
# as two users of one computer, each in a home of their own, up to its
# password prompt.
# Usage: check-package.sh BUILD_FOLDER
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
debs=("$tmp"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}
root=$tmp/root
dpkg-deb -x "$deb" "$root"

# The program under its lower-case name and its former one, its work database
# template, the menu entry, the icon, the manual page and the documents;
# nothing of the build.
expected="usr/bin/QUIRA
usr/bin/quira
usr/share/applications/quira.desktop
usr/share/doc/quira/README.md
usr/share/doc/quira/changelog.gz
usr/share/doc/quira/copyright
usr/share/icons/hicolor/scalable/apps/quira.svg
usr/share/man/man1/QUIRA.1.gz
usr/share/man/man1/quira.1.gz
usr/share/quira/HM.db3"
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$actual" = "$expected" ] || fail "package files:
$actual"
[ -x "$root/usr/bin/quira" ] || fail "program not executable"
[ "$(readlink "$root/usr/bin/QUIRA")" = quira ] || fail "QUIRA is no link to quira"
file "$root/usr/bin/quira" | grep -q "stripped" && ! file "$root/usr/bin/quira" | grep -q "not stripped" \
  || fail "program not stripped"
[ "$(sqlite3 "$root/usr/share/quira/HM.db3" "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('head','Regist')")" = 2 ] \
  || fail "template lacks its tables"
[ "$(sqlite3 "$root/usr/share/quira/HM.db3" "SELECT COUNT(*) FROM head")" = 0 ] || fail "template holds a settings row"

entry=$root/usr/share/applications/quira.desktop
for line in "Type=Application" "Name=学校図書館" "Exec=quira" "Icon=quira" "Terminal=false"; do
  grep -qx "$line" "$entry" || fail "desktop entry lacks $line"
done
desktop-file-validate "$entry" || fail "desktop entry not valid"
# One main category, so that menus list the program once.
main=$(sed -n 's/^Categories=//p' "$entry" | tr ';' '\n' |
       grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility' || true)
[ "$main" = 1 ] || fail "desktop entry has $main main categories"
grep -q "<svg" "$root/usr/share/icons/hicolor/scalable/apps/quira.svg" || fail "icon is no SVG"

depends=$(dpkg-deb -f "$deb" Depends)
for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6sql6-sqlite libqt6printsupport6 libqt6svg6 \
           qt6-translations-l10n libsqlite3-0 'libcurl4[a-z-]*' 'libzint[0-9.]+' fonts-ipaexfont libqt6keychain1 libsecret-1-0; do
  echo "$depends" | grep -Eq "(^|, )$pkg( |,|$)" || fail "Depends lacks $pkg: $depends"
done
echo "$depends" | grep -Eq "(^|, )lib[a-z0-9.+-]*-dev( |,|$)|gtest|gmock" && fail "Depends names a build package: $depends"
echo "$depends" | grep -Eq "(^|, )qt6-qpa-plugins( |,|$)" && fail "Depends names a needless package: $depends"
dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$' || fail "maintainer address malformed"

# Lintian finds no error (warnings are reported, not failed).
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 || true
cat "$tmp/lintian.log"
! grep -q '^E: ' "$tmp/lintian.log" || fail "lintian reports errors"

# Starts the unpacked program in home $1 until its first modal window.
start() {
  local home=$1
  mkdir -p "$home"
  env -u QUIRA_PROGRAM_DIR HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$tmp" \
      QT_QPA_PLATFORM=offscreen QUIRA_REPORT_FIRST_DIALOG=1 \
      DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quira-no-bus \
      timeout 60 "$root/usr/bin/quira" >"$home.out" 2>"$home.err" </dev/null \
    || { cat "$home.err"; fail "program in $home ended with $?"; }
  grep -q "^first dialog: ユーザーパスワード入力$" "$home.err" || { cat "$home.err"; fail "no password prompt in $home"; }
  grep -q "^window icon: yes$" "$home.err" || { cat "$home.err"; fail "no window icon in $home"; }
}
meisyou() { sqlite3 "$1/Quira/HM.db3" "SELECT meisyou FROM head"; }

start "$tmp/home1"
[ -f "$tmp/home1/Quira/HM.db3" ] || fail "work database not installed"
[ -f "$tmp/home1/Ralvo/QuiraData.db3" ] || fail "data folder not made at ~/Ralvo"
[ "$(sqlite3 "$tmp/home1/Quira/HM.db3" "SELECT PathName1 FROM head")" = "$tmp/home1/Ralvo/" ] || fail "data folder setting"

# A second start keeps the workstation's settings; another user gets a program folder of their own.
sqlite3 "$tmp/home1/Quira/HM.db3" "UPDATE head SET meisyou='第一小学校'"
start "$tmp/home1"
[ "$(meisyou "$tmp/home1")" = "第一小学校" ] || fail "work database replaced on the second start"
start "$tmp/home2"
[ -f "$tmp/home2/Quira/HM.db3" ] || fail "second user has no work database"
[ -z "$(meisyou "$tmp/home2")" ] || fail "second user shares the first one's settings"
[ -z "$(ls -A "$tmp/home1/Quira" | grep -v '^HM\.db3$' || true)" ] || fail "stray files in the program folder"
echo "package $(basename "$deb") checked"
