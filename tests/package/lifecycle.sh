#!/usr/bin/env bash
# The maintainer scripts through install, enable, upgrade, remove and purge,
# as dpkg runs them, with Debian's own helpers (deb-systemd-helper and
# deb-systemd-invoke) and the real systemctl for the operator's enable:
#   tests/package/lifecycle.sh TREE CONTROL
# TREE is the unpacked package (dpkg-deb -x), CONTROL its control folder
# (dpkg-deb -e). Everything happens in a mount namespace of its own over
# copies of /etc, the unit folder, /var/lib (only systemd's), /var/log and an empty
# /run, so nothing of this machine changes. A running systemd is played by
# /run/systemd/system and a systemctl in front of the real one that writes
# down what the scripts ask of the service manager (daemon-reload, stop,
# try-restart) and passes everything else to the real one.
set -euo pipefail
tree=$(realpath "$1")
control=$(realpath "$2")
if [ "${LIFECYCLE_INSIDE:-}" != 1 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp -a /etc "$work/etc"
  mkdir -p "$work/units" "$work/var-lib/systemd" "$work/var-log" "$work/bin"
  cp -a /lib/systemd/system/. "$work/units/"
  [ -d /var/lib/systemd ] && cp -a /var/lib/systemd/. "$work/var-lib/systemd/"
  cat >"$work/bin/systemctl" <<STUB
#!/bin/sh
case " \$* " in
  *" daemon-reload "*|*" stop "*|*" try-restart "*|*" restart "*|*" start "*)
    echo "systemctl \$*" >>"$work/calls"; exit 0 ;;
esac
exec /usr/bin/systemctl "\$@"
STUB
  chmod +x "$work/bin/systemctl"
  export LIFECYCLE_INSIDE=1 LIFECYCLE_WORK="$work"
  unshare --mount --propagation private bash ${LIFECYCLE_TRACE:+-x} "$0" "$@"
  exit
fi

work=$LIFECYCLE_WORK
mount --bind "$work/etc" /etc
mount --bind "$work/units" /lib/systemd/system

mount --bind "$work/var-lib" /var/lib
mount --bind "$work/var-log" /var/log
mount -t tmpfs tmpfs /run
# A container's policy-rc.d forbids every action; a machine's allows them.
if [ -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 0\n' >"$work/bin/policy-rc.d" && chmod +x "$work/bin/policy-rc.d"
  mount --bind "$work/bin/policy-rc.d" /usr/sbin/policy-rc.d
fi
mkdir -p /run/systemd/system
export PATH="$work/bin:$PATH"
calls=$work/calls
fail() { echo "$*"; exit 1; }
# A maintainer script as dpkg runs it (deb-systemd-helper insists).
script() {  # script NAME ARGUMENTS...
  local name=$1
  shift
  DPKG_MAINTSCRIPT_PACKAGE=stellmark DPKG_MAINTSCRIPT_NAME=$name DPKG_ROOT= \
    "$control/$name" "$@" || fail "$name $* exited with $?"
}

# What dpkg does with the package's files, then its scripts.
unpack() {
  cp -a "$tree/etc/stellmark" "$tree/etc/logrotate.d" /etc/
  cp -a "$tree/lib/systemd/system/." /lib/systemd/system/
}
wants=/etc/systemd/system/multi-user.target.wants

# Installed for the first time.
unpack
script postinst configure
getent passwd stellmark >/dev/null || fail "no stellmark user"
[ "$(stat -c '%U:%G %a' /etc/stellmark/config.json)" = 'root:stellmark 640' ] ||
  fail "first install: config.json is $(stat -c '%U:%G %a' /etc/stellmark/config.json)"
grep -q 'daemon-reload' "$calls" || fail "first install: no daemon-reload"
! grep -q 'restart\|start' "$calls" || fail "first install started something: $(cat "$calls")"
[ ! -e "$wants/stellmark.service" ] || fail "first install enabled the unit"

# The operator edits the settings' mode, adds a second station, enables both.
chmod 0600 /etc/stellmark/config.json
echo '{}' >/etc/stellmark/second.json
chmod 0644 /etc/stellmark/second.json
SYSTEMD_OFFLINE=1 /usr/bin/systemctl enable stellmark.service stellmark@second.service 2>&1 | grep -v "^Created symlink" || true
[ -L "$wants/stellmark.service" ] && [ -L "$wants/stellmark@second.service" ] ||
  fail "systemctl enable made no links"

# Upgraded (the old version's prerm, then the new one's postinst).
: >"$calls"
script prerm upgrade 1.0.0
unpack
chmod 0600 /etc/stellmark/config.json  # dpkg keeps an edited conffile
script postinst configure 1.0.0
grep -qx "systemctl try-restart stellmark.service stellmark@\*.service" "$calls" ||
  fail "upgrade: running units not restarted: $(cat "$calls")"
! grep -q 'stop' "$calls" || fail "upgrade stopped the units: $(cat "$calls")"
[ "$(stat -c '%U:%G %a' /etc/stellmark/config.json)" = 'root:root 600' ] ||
  fail "upgrade changed the operator's mode: $(stat -c '%U:%G %a' /etc/stellmark/config.json)"
[ "$(stat -c '%U:%G %a' /etc/stellmark/second.json)" = 'root:root 644' ] ||
  fail "configure touched the operator's second.json"
[ -L "$wants/stellmark.service" ] || fail "upgrade lost the enable"

# An upgrade that replaces an unedited settings file gives it the group again.
cp -a "$tree/etc/stellmark/config.json" /etc/stellmark/config.json
script postinst configure 1.0.0
[ "$(stat -c '%U:%G %a' /etc/stellmark/config.json)" = 'root:stellmark 640' ] ||
  fail "replaced config.json is $(stat -c '%U:%G %a' /etc/stellmark/config.json)"

# Removed, then purged.
: >"$calls"
mkdir -p /var/log/stellmark /var/lib/stellmark && echo line >/var/log/stellmark/aprs_log.txt
echo '{}' >/var/lib/stellmark/geocode_cache.json
script prerm remove
grep -q 'stop stellmark.service' "$calls" || fail "remove: units not stopped: $(cat "$calls")"
rm -f /lib/systemd/system/stellmark.service /lib/systemd/system/stellmark@.service
script postrm remove
rm -f /etc/stellmark/config.json /etc/logrotate.d/stellmark  # dpkg --purge: the conffiles
script postrm purge
dangling=$(find /etc/systemd -xtype l -name 'stellmark*' -print)
[ -z "$dangling" ] || fail "purge left links: $dangling"
[ ! -e /var/log/stellmark ] || fail "purge left /var/log/stellmark"
[ ! -e /var/lib/stellmark ] || fail "purge left /var/lib/stellmark"
[ -f /etc/stellmark/second.json ] || fail "purge removed the operator's second.json"
getent passwd stellmark >/dev/null || fail "purge removed the system user"
[ ! -e /var/lib/systemd/deb-systemd-helper-enabled/stellmark.service.dsh-also ] ||
  fail "purge left deb-systemd-helper's state"
echo "install, enable, upgrade, remove and purge as expected"
