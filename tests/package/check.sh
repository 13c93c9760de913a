#!/usr/bin/env bash
# Checks the downloads that ./package.sh made:
#   tests/package/check.sh DIST_DIR BUILD_WINDOWS_DIR
# Each Debian package (amd64, arm64, armhf): its files and modes, its control
# data, lintian, the units under systemd-analyze, the program run from the
# unpacked tree (under qemu-user for a foreign architecture), a second station
# as the template unit sets it up, the settings check before each start. The
# maintainer scripts through install, upgrade and purge (lifecycle.sh). The
# zip: its contents, the task definition, and that its exe is the one the
# wine smoke tests ran. Last, that a second ./package.sh of the same tree in
# another folder gives the same bytes. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
# The program's messages follow the locale when the settings name no
# language: these checks expect its default, Chinese, whatever this
# machine's locale is.
unset LC_ALL LC_MESSAGES
export LANG=C.UTF-8
. scripts/architectures.sh
dist=$(realpath "$1")
windows_build=$(realpath -m "$2")
zip="$dist/stellmark-1.0.0-win64.zip"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

passed=0
failed=0
check() {  # check NAME COMMAND...: passes when COMMAND succeeds
  local name=$1
  shift
  if "$@" >"$root/check.out" 2>&1; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    sed 's/^/  /' "$root/check.out" | head -20
    failed=$((failed + 1))
  fi
}

# --- The Debian packages ------------------------------------------------
check_package() {  # check_package ARCH
arch=$1
deb="$dist/stellmark_1.0.0_$arch.deb"
run=$(emulator "$arch")
root="$top/$arch"
mkdir -p "$root"
echo "--- $arch"
listing() {  # mode owner path [-> target], one a line, sorted
  dpkg-deb -c "$deb" | awk '{ $3 = $4 = $5 = ""; print }' | tr -s ' ' | sort
}
expected_listing() {
  sort <<'LIST'
-rw-r--r-- root/root ./etc/logrotate.d/stellmark
-rw-r--r-- root/root ./lib/systemd/system/stellmark.service
-rw-r--r-- root/root ./lib/systemd/system/stellmark@.service
-rw-r--r-- root/root ./usr/share/doc/stellmark/README.md
-rw-r--r-- root/root ./usr/share/doc/stellmark/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/stellmark/copyright
-rw-r--r-- root/root ./usr/share/doc/stellmark/examples/config.example.json
-rw-r--r-- root/root ./usr/share/doc/stellmark/manual.md
-rw-r--r-- root/root ./usr/share/lintian/overrides/stellmark
-rw-r--r-- root/root ./usr/share/man/man1/stellmark.1.gz
-rw-r--r-- root/root ./usr/share/man/zh_CN/man1/stellmark.1.gz
-rw-r----- root/root ./etc/stellmark/config.json
-rwxr-xr-x root/root ./usr/lib/stellmark/stellmark
drwxr-xr-x root/root ./etc/
drwxr-xr-x root/root ./etc/logrotate.d/
drwxr-xr-x root/root ./etc/stellmark/
drwxr-xr-x root/root ./lib/
drwxr-xr-x root/root ./lib/systemd/
drwxr-xr-x root/root ./lib/systemd/system/
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/stellmark/
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/stellmark/
drwxr-xr-x root/root ./usr/share/doc/stellmark/examples/
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
drwxr-xr-x root/root ./usr/share/man/zh_CN/
drwxr-xr-x root/root ./usr/share/man/zh_CN/man1/
lrwxrwxrwx root/root ./usr/bin/stellmark -> ../lib/stellmark/stellmark
lrwxrwxrwx root/root ./usr/lib/stellmark/config.json -> /etc/stellmark/config.json
LIST
}
files_and_modes() { diff <(expected_listing) <(listing | grep -v ' \./$'); }
check "$arch: the package holds exactly the expected files with their modes" files_and_modes

control() {
  local info
  info=$(dpkg-deb -f "$deb" Package Version Architecture Depends Section) || return 1
  echo "$info"
  grep -qx 'Package: stellmark' <<<"$info" && grep -qx 'Version: 1.0.0' <<<"$info" &&
    grep -qx "Architecture: $arch" <<<"$info" &&
    grep -q '^Depends: .*libcurl4' <<<"$info" && grep -q '^Depends: .*libssl3' <<<"$info" &&
    grep -q '^Depends: .*libc6 (>= ' <<<"$info" && grep -q '^Depends: .*libstdc++6 (>= ' <<<"$info" &&
    grep -q '^Depends: .*libgcc-s1 (>= ' <<<"$info" &&
    grep -q '^Depends: .*adduser' <<<"$info" && [ "$(dpkg-deb -f "$deb" Suggests)" = gpsd ] &&
    [ "$(dpkg-deb -I "$deb" conffiles)" = $'/etc/stellmark/config.json\n/etc/logrotate.d/stellmark' ]
}
check "$arch: control data: libcurl4 and libssl3 (loaded at run time), libc6, libstdc++6 and libgcc-s1 as dpkg-shlibdeps gives them, conffiles" \
  control

installed_size() {
  # From the files alone, as dpkg-gencontrol counts: a file its size in KiB
  # rounded up, a directory (the top one too) or a link 1.
  local expected actual
  expected=$(dpkg-deb -c "$deb" | awk '/^[dl]/ { total += 1; next } { total += int(($3 + 1023) / 1024) }
                                        END { print total }')
  actual=$(dpkg-deb -f "$deb" Installed-Size)
  echo "Installed-Size: $actual, from the files: $expected"
  [ "$actual" = "$expected" ]
}
check "$arch: Installed-Size is the files' own, whatever folder they were staged in" installed_size

lintian_clean() {
  # Intended departures are overrides in the package, each with its reason.
  local output
  output=$(lintian --allow-root --pedantic "$deb" 2>&1)
  echo "$output"
  [ -z "$output" ]
}
check "$arch: lintian shows no error, warning or remark" lintian_clean

tree="$root/tree"
dpkg-deb -x "$deb" "$tree"

units_verify() {
  # A root holding the package's units beside the system's own targets, so
  # that systemd-analyze also checks that ExecStart exists in the package.
  local units="$root/units"
  cp -a "$tree" "$units"
  cp -an /lib/systemd/system/. "$units/lib/systemd/system/"
  mkdir -p "$units/bin" && cp /bin/chgrp "$units/bin/"  # the system's, for ExecStartPre=
  local output
  output=$(systemd-analyze verify --root="$units" stellmark.service stellmark@second.service 2>&1)
  local status=$?
  echo "$output"
  [ $status -eq 0 ] && [ -z "$output" ]
}
check "$arch: systemd-analyze verify passes both units without a remark" units_verify

shared_objects() {
  # The C and C++ runtimes of the system, so that their security updates
  # reach the program; libcurl and OpenSSL are loaded only when a run needs
  # them.
  local needed
  needed=$(readelf -d "$tree/usr/lib/stellmark/stellmark" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
  echo "$needed"
  local expected=$'libc.so.6\nlibgcc_s.so.1\nlibm.so.6\nlibstdc++.so.6'
  case "$arch" in
    arm64) expected+=$'\nld-linux-aarch64.so.1' ;;
    armhf) expected+=$'\nld-linux-armhf.so.3' ;;
  esac
  [ "$needed" = "$(sort <<<"$expected")" ]
}
check "$arch: the program needs the system's C and C++ runtimes and nothing else" shared_objects

hardened() {
  # As Debian builds a network service: a position-independent program,
  # read-only relocations bound at start (full RELRO), code in segments that
  # hold no read-only data, the stack protector, fortified calls.
  local program="$tree/usr/lib/stellmark/stellmark"
  readelf -hlW "$program" >"$root/segments.txt" && readelf -dW "$program" >"$root/dynamic.txt" &&
    readelf --dyn-syms -W "$program" >"$root/symbols.txt" || return 1
  grep -q 'Type: *DYN' "$root/segments.txt" || { echo "not position-independent"; return 1; }
  grep -q 'GNU_RELRO' "$root/segments.txt" || { echo "no RELRO segment"; return 1; }
  grep -q '(FLAGS_1).*NOW.*PIE\|(FLAGS_1).*PIE.*NOW' "$root/dynamic.txt" ||
    { echo "not bound now"; grep FLAGS "$root/dynamic.txt"; return 1; }
  grep -q ' __stack_chk_fail' "$root/symbols.txt" || { echo "no stack protector"; return 1; }
  grep -q ' __[a-z]*_chk' <(grep -v __stack_chk "$root/symbols.txt") || { echo "no fortified call"; return 1; }
  # No section of read-only data in an executable LOAD segment: the
  # program headers in order, then their sections by number.
  awk '/^  [A-Z][A-Z_]* +0x/ { executable_load[n++] = ($1 == "LOAD" && / E +0x[0-9a-f]+$/) }
       /^   [0-9][0-9] / { if (executable_load[$1 + 0] && / \.rodata( |$)/) mixed = 1 }
       END { exit mixed }' "$root/segments.txt" || { echo "read-only data in an executable segment"; return 1; }
}
check "$arch: the program is hardened as Debian builds a network service" hardened

unit_settings() {
  local unit="$tree/lib/systemd/system/stellmark.service"
  local setting
  for setting in 'Type=notify' 'NotifyAccess=main' 'WatchdogSec=300' 'User=stellmark' 'Restart=on-failure' 'RestartSec=60' 'StartLimitIntervalSec=0' \
                 'LogsDirectory=stellmark' 'WorkingDirectory=/var/log/stellmark' 'KillSignal=SIGINT' \
                 'NoNewPrivileges=yes' 'ProtectSystem=strict' 'ProtectHome=yes' 'PrivateTmp=yes' \
                 'ExecStart=/usr/lib/stellmark/stellmark' \
                 'ExecCondition=/usr/lib/stellmark/stellmark --check' 'LogsDirectoryMode=2750' \
                 'ExecStartPre=+/bin/chgrp adm /var/log/stellmark' 'UMask=0027' 'StateDirectory=stellmark' \
                 'SystemCallFilter=@system-service' 'SystemCallFilter=~@privileged @resources'; do
    grep -qx "$setting" "$unit" || { echo "missing: $setting"; return 1; }
  done
  grep -qx 'BindReadOnlyPaths=/etc/stellmark/%i.json:/etc/stellmark/config.json' \
    "$tree/lib/systemd/system/stellmark@.service"
}
check "$arch: the service restarts a failed run after a minute, unlimited, as a hardened user" \
  unit_settings

logrotate_rule() {
  local rule="$tree/etc/logrotate.d/stellmark"
  grep -q '^/var/log/stellmark/\*.txt /var/log/stellmark/\*/\*.txt {' "$rule" &&
    ! grep -qE '^\s*copytruncate' "$rule" && grep -qE '^\s*su stellmark stellmark$' "$rule"
}
check "$arch: logrotate rotates the logs of every station without copytruncate" logrotate_rule

if [ "$arch" = "$host_arch" ]; then
  lifecycle() {
    local control="$root/control"
    dpkg-deb -e "$deb" "$control" && tests/package/lifecycle.sh "$tree" "$control"
  }
  if unshare --mount true 2>/dev/null; then
    check "$arch: install, enable, upgrade (restarts what runs), purge (nothing left dangling)" lifecycle
  else
    echo "skipped: the maintainer scripts' run needs mount namespaces (unshare --mount)"
  fi

  within_filter() {
    tests/package/syscalls.sh "$tree/usr/lib/stellmark/stellmark" build-test/tests/fake_aprs_once
  }
  check "$arch: every system call of a check, a dry run, an upload and a lookup is in the units' filter" \
    within_filter
  security() {
    local unit status=0
    for unit in stellmark.service stellmark@.service; do
      local level
      level=$(systemd-analyze security --offline=true "$tree/lib/systemd/system/$unit" 2>&1 |
        sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
      echo "$unit: $level"
      awk -v level="$level" 'BEGIN { exit !(level != "" && level <= 2.0) }' || status=1
    done
    return $status
  }
  check "$arch: systemd-analyze security rates both units 2.0 or less" security

  logs_for_adm() {
    # As the unit runs the program: its log folder given to adm with the
    # set-group-ID bit (ExecStartPre), an unprivileged user in a user
    # namespace of its own where adm is not mapped (PrivateUsers=), UMask=0027.
    local app="$root/adm-app" logs="$root/adm-logs" user=61234
    mkdir -p "$app" "$logs"
    chmod 755 "$top" "$root" "$app"
    cp "$tree/usr/lib/stellmark/stellmark" "$app/"
    echo '{"simulate_track": false, "interval_enabled": false, "upload_to_aprs_is": false,
           "latitude_override": 1, "longitude_override": 2, "callsign": "N0CALL",
           "log_enabled": true}' >"$app/config.json"
    chmod 644 "$app/config.json"
    chown "$user:$user" "$logs" && chmod 2750 "$logs" && chgrp adm "$logs"
    (cd "$logs" && umask 0027 && setpriv --reuid=$user --regid=$user --clear-groups \
      unshare --user --map-current-user "$app/stellmark") || return 1
    stat -c '%U:%G %a' "$logs/aprs_log.txt"
    [ "$(stat -c '%G %a' "$logs/aprs_log.txt")" = 'adm 640' ]
  }
  check "$arch: the service's log is created in group adm, mode 0640" logs_for_adm
fi

# The program's settings are /etc/stellmark/config.json through the link
# beside it. Run in a mount namespace of its own whose /etc is the package's,
# which is what an installed package looks like to the program.
in_package_root() {  # in_package_root COMMAND: runs COMMAND with the package's /etc
  unshare --mount sh -c "mount --bind '$tree/etc' /etc && $1"
}
if unshare --mount true 2>/dev/null; then
  dry_run_from_tree() {
    # The packaged settings beacon every 1800 s (a dry run until edited):
    # wait for the first packet line, then stop it as the unit does.
    local out="$root/dry-run.out"
    (cd "$root" && exec unshare --mount sh -c \
      "mount --bind '$tree/etc' /etc && exec $run '$tree/usr/bin/stellmark'") >"$out" &
    local pid=$!
    local waited=0
    until grep -q 'Stellmark' "$out" 2>/dev/null; do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
      waited=$((waited + 1))
      [ "$waited" -lt 600 ] || break
    done
    kill -INT "$pid" 2>/dev/null
    wait "$pid"
    local status=$?
    cat "$out"
    [ "$status" -eq 0 ] &&
      [ "$(cat "$out")" = $'YOURCALL>APRS,TCPIP*:!3113.82N/12128.42E- Stellmark\n\nBye.' ]
  }
  check "$arch: the unpacked program finds /etc/stellmark/config.json and beacons a dry run" \
    dry_run_from_tree

  exec_condition() {
    # What the units run before each start, as they run it: a settings error
    # exits 1 to 254, which skips the start without a failure, so
    # Restart=on-failure leaves the unit down; good settings exit 0.
    local unit
    for unit in stellmark.service stellmark@.service; do
      grep -qx 'ExecCondition=/usr/lib/stellmark/stellmark --check' \
        "$tree/lib/systemd/system/$unit" || { echo "$unit: no ExecCondition"; return 1; }
    done
    local condition="$run $tree/usr/lib/stellmark/stellmark --check"
    local logs="$root/var-log-stellmark"
    mkdir -p "$logs"
    local out status
    out=$(cd "$logs" && in_package_root "$condition")
    status=$?
    echo "$out"
    [ "$status" -eq 0 ] && [ "$(tail -n 1 <<<"$out")" = OK ] || { echo "good: $status"; return 1; }
    # Uploading turned on with the packaged placeholder callsign.
    cp "$tree/etc/stellmark/config.json" "$root/packaged.json"
    sed -i 's/"upload_to_aprs_is": false/"upload_to_aprs_is": true/' "$tree/etc/stellmark/config.json"
    out=$(cd "$logs" && in_package_root "$condition")
    status=$?
    cp "$root/packaged.json" "$tree/etc/stellmark/config.json"
    echo "$out"
    [ "$status" -ge 1 ] && [ "$status" -le 254 ] && grep -q '^错误 callsign："YOURCALL" 是示例呼号' <<<"$out" &&
      [ -z "$(ls -A "$logs")" ]
  }
  check "$arch: the units check the settings first: an error keeps them down, good ones start" \
    exec_condition

  second_station() {
    # As BindReadOnlyPaths= of stellmark@second.service does.
    cat >"$tree/etc/stellmark/second.json" <<'JSON'
{"simulate_track": false, "interval_enabled": false, "upload_to_aprs_is": false,
 "latitude_override": -22.9068, "longitude_override": -43.1729, "callsign": "N0CALL-2"}
JSON
    local out
    out=$(cd "$root" && in_package_root "mount --bind /etc/stellmark/second.json \
          /etc/stellmark/config.json && $run '$tree/usr/lib/stellmark/stellmark'") || return 1
    echo "$out"
    [ "$out" = 'N0CALL-2>APRS,TCPIP*:!2254.41S/04310.37W>' ]
  }
  check "$arch: a second station (stellmark@second) reads /etc/stellmark/second.json" second_station

  help_from_tree() {
    local out
    out=$(in_package_root "$run '$tree/usr/bin/stellmark' --help") || return 1
    grep -q "Settings:      /etc/stellmark/config.json" <<<"$out"
  }
  check "$arch: --help names the settings file where it really is" help_from_tree
else
  echo "skipped: running the unpacked package needs mount namespaces (unshare --mount)"
fi
}
top=$root
for arch in "${package_archs[@]}"; do check_package "$arch"; done
root=$top

# --- The Windows zip -----------------------------------------------------
if [ "$host_arch" != amd64 ]; then
  echo "skipped on $host_arch: the Windows zip (it is built on x86-64 hosts only)"
else
zip_contents() {
  diff <(unzip -Z1 "$zip" | sort) <(sort <<'LIST'
stellmark-1.0.0-win64/
stellmark-1.0.0-win64/README.md
stellmark-1.0.0-win64/README.txt
stellmark-1.0.0-win64/config.json
stellmark-1.0.0-win64/install-task.ps1
stellmark-1.0.0-win64/manual.md
stellmark-1.0.0-win64/restart-task.ps1
stellmark-1.0.0-win64/stellmark-service.ps1
stellmark-1.0.0-win64/stellmark-task.xml
stellmark-1.0.0-win64/stellmark.exe
stellmark-1.0.0-win64/uninstall-task.ps1
LIST
)
}
check "the zip holds the exe, the settings, the README, the manual and the task" zip_contents

unzip -q "$zip" -d "$root/zip"
win="$root/zip/stellmark-1.0.0-win64"

same_exe() { cmp "$win/stellmark.exe" "$windows_build/stellmark.exe"; }
check "the zip's stellmark.exe is the one the wine smoke tests ran" same_exe

crlf_text_files() {
  local text status=0
  for text in README.md README.txt manual.md config.json install-task.ps1 uninstall-task.ps1 \
              restart-task.ps1 stellmark-service.ps1 stellmark-task.xml; do
    if grep -qv $'\r$' "$win/$text"; then echo "$text: a line without CR LF"; status=1; fi
  done
  return $status
}
check "the zip's text files have CR LF line ends" crlf_text_files

readme_both_languages_first() {
  head -n 3 "$win/README.md" | grep -q 'English: \[below\](#english)' &&
    head -n 3 "$win/README.md" | grep -q '中文说明：\[见下\](#中文)'
}
check "the README opens with a pointer to each language" readme_both_languages_first

task_definition() {
  local xml="$win/stellmark-task.xml"
  xmllint --noout "$xml" || return 1
  value() { xmllint --xpath "string(//*[local-name()='$1'])" "$xml"; }
  [ "$(xmllint --xpath "count(//*[local-name()='Triggers']/*[local-name()='BootTrigger'])" "$xml")" = 1 ] &&
    [ "$(value UserId)" = S-1-5-19 ] &&                          # runs with or without a log-on
    [ "$(value ExecutionTimeLimit)" = PT0S ] &&                   # no run-time limit
    [ "$(xmllint --xpath "string(//*[local-name()='RestartOnFailure']/*[local-name()='Interval'])" "$xml")" = PT1M ] &&
    [ "$(value WorkingDirectory)" = 'STELLMARK_FOLDER\log' ] &&
    [ "$(value Command)" = powershell.exe ] &&
    grep -q 'STELLMARK_FOLDER\\stellmark-service.ps1' "$xml" &&
    grep -q "Start-Sleep -Seconds 60" "$win/stellmark-service.ps1" &&
    grep -q "Register-ScheduledTask -TaskName 'Stellmark' -Xml" "$win/install-task.ps1"
}
check "the task starts at boot for any log-on, restarts a failed run each minute, no time limit" \
  task_definition

windows_checks_first() {
  # install-task.ps1 refuses to register while the check fails, before it
  # touches anything; stellmark-service.ps1 checks before every start and
  # appends failures to last-error.txt rather than replacing it.
  local install="$win/install-task.ps1" service="$win/stellmark-service.ps1"
  local check_line register_line
  check_line=$(grep -n '& $exe --check' "$install" | cut -d: -f1)
  register_line=$(grep -n 'Register-ScheduledTask' "$install" | cut -d: -f1)
  [ -n "$check_line" ] && [ "$check_line" -lt "$register_line" ] &&
    grep -q 'if ($LASTEXITCODE -ne 0)' "$install" &&
    grep -q "icacls \$settings /inheritance:r /grant:r '\*S-1-5-32-544:F' '\*S-1-5-18:F' '\*S-1-5-19:R'" \
      "$install" &&
    grep -q '& $exe --check' "$service" && grep -q 'AppendAllText($lastError' "$service" &&
    ! grep -q 'RedirectStandardError (Join-Path $PSScriptRoot .last-error.txt.)' "$service"
}
check "the Windows task checks the settings first and keeps earlier failures" windows_checks_first

windows_permissions() {
  # The task's account (LOCAL SERVICE, S-1-5-19) may read and run the
  # folder but write only its log folder, where the task works and keeps
  # last-error.txt; removal stops the task, this folder's program, and
  # gives the folder its inherited permissions back.
  local install="$win/install-task.ps1" service="$win/stellmark-service.ps1"
  local uninstall="$win/uninstall-task.ps1"
  tr -d '\r' <"$install" | grep -q "icacls \$folder /inheritance:r /grant:r '\*S-1-5-32-544:(OI)(CI)F' '\*S-1-5-18:(OI)(CI)F' \`$" &&
    tr -d '\r' <"$install" | grep -qx "    '\*S-1-5-32-545:(OI)(CI)RX' '\*S-1-5-19:(OI)(CI)RX' | Out-Null" &&
    grep -q "icacls \$log /grant '\*S-1-5-19:(OI)(CI)M'" "$install" &&
    [ "$(grep -c "S-1-5-19:[^']*[MFW]'" "$install")" = 1 ] &&
    grep -q "Set-Location -LiteralPath \$log" "$service" &&
    grep -q "\$lastError = Join-Path \$log 'last-error.txt'" "$service" &&
    grep -q -- "-WorkingDirectory \$log" "$service" &&
    grep -q "Stop-ScheduledTask -TaskName 'Stellmark'" "$uninstall" &&
    grep -q "Unregister-ScheduledTask -TaskName 'Stellmark' -Confirm:\$false" "$uninstall" &&
    grep -q "Where-Object { \$_.Path -eq \$exe } | Stop-Process" "$uninstall" &&
    grep -q "icacls \$folder /reset /t /c" "$uninstall"
}
check "the task's account writes only the log folder, and removal undoes the task and the permissions" \
  windows_permissions

windows_restart() {
  # restart-task.ps1 applies an edit: the check first (nothing stops while it
  # fails), then the task and this folder's program stop, and the task starts.
  local restart="$win/restart-task.ps1" check_line stop_line start_line
  check_line=$(grep -n '& $exe --check' "$restart" | cut -d: -f1)
  stop_line=$(grep -n "Stop-ScheduledTask -TaskName 'Stellmark'" "$restart" | cut -d: -f1)
  start_line=$(grep -n "Start-ScheduledTask -TaskName 'Stellmark'" "$restart" | cut -d: -f1)
  [ -n "$check_line" ] && [ -n "$stop_line" ] && [ -n "$start_line" ] &&
    [ "$check_line" -lt "$stop_line" ] && [ "$stop_line" -lt "$start_line" ] &&
    grep -q 'if ($LASTEXITCODE -ne 0)' "$restart" &&
    grep -q "Where-Object { \$_.Path -eq \$exe } | Stop-Process" "$restart" &&
    grep -q '^\$folder = \$PSScriptRoot' "$restart"
}
check "restart-task.ps1 checks the settings, then stops this folder's run and starts the task" \
  windows_restart

fi

# --- The same bytes again ---------------------------------------------------
same_bytes_again() {
  # The tree as it is (committed or not), packaged again with the same time
  # stamp in a deeper folder and, where a mount namespace can be had, on a
  # tmpfs: a file system that reports other sizes for directories than the
  # first one's, so that a figure taken from the folder rather than from
  # the files shows as a difference.
  local again="$root/again/one/folder/deeper/than/the/first" copies="$root/again-dist"
  mkdir -p "$again" "$copies"
  local epoch
  epoch=$(git log -1 --format=%ct 2>/dev/null || echo 0)
  git ls-files -z >"$root/files"
  local build="tar -c --null -T '$root/files' | tar -x -C '$again' && cd '$again' &&
               SOURCE_DATE_EPOCH=$epoch ./package.sh && cp dist/* '$copies/'"
  if unshare --mount true 2>/dev/null; then
    unshare --mount --propagation private sh -c "mount -t tmpfs tmpfs '$again' && $build" \
      >"$root/again.log" 2>&1 || { tail -20 "$root/again.log"; return 1; }
  else
    sh -c "$build" >"$root/again.log" 2>&1 || { tail -20 "$root/again.log"; return 1; }
  fi
  local file status=0
  for file in "$dist"/*.deb "$dist"/*.zip; do
    [ -e "$file" ] || continue
    cmp "$file" "$copies/$(basename "$file")" || status=1
  done
  return $status
}
check "a second ./package.sh in another folder gives byte-identical packages and zip" same_bytes_again

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
