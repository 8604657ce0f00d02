#!/usr/bin/env python3
"""glibc-enter run by an ordinary user in a throw-away root.

    wrapper_test.py GLIBC_ENTER

Needs root and mount namespaces (exit status 77 otherwise). The test moves into
a mount namespace of its own whose mounts are shared among themselves, builds
an overlay of / on a tmpfs with a /glibc tree in it, and runs glibc-enter
chrooted there as the test user; the host's mounts and files stay as they were."""

import os
import subprocess
import sys
import tempfile

SKIP = 77
USER = 'korel-test'
BINARY = os.path.abspath(sys.argv[1])
INSIDE = 'WRAPPER_TEST_INSIDE'
REFUSED = ': not a directory owned by root and writable by root alone\n'


def sh(script, *params):
    return subprocess.run(['sh', '-euc', script, 'sh'] + list(params), check=True)


def outside():
    if os.geteuid() != 0:
        print('skipped: glibc-enter tests need root')
        sys.exit(SKIP)
    if subprocess.run(['unshare', '-m', 'true'], stderr=subprocess.DEVNULL).returncode != 0:
        print('skipped: mount namespaces are not permitted here')
        sys.exit(SKIP)
    before = open('/proc/self/mountinfo').read()
    # Made here so that it can be removed here: inside it becomes a mount point.
    top = tempfile.mkdtemp(prefix='glibc-enter-test.')
    try:
        status = subprocess.run(['unshare', '-m', '--propagation', 'private', sys.executable] + sys.argv,
                                env=dict(os.environ, **{INSIDE: top})).returncode
    finally:
        os.rmdir(top)
    # Other tests of the suite mount and unmount while this one runs, so only
    # mount points this test could have touched are compared.
    def ours(mountinfo):
        points = [line.split()[4] for line in mountinfo.splitlines()]
        return [m for m in points if any(m == p or m.startswith(p + '/')
                                         for p in (top, '/usr', '/var/db/xbps', '/glibc'))]
    if ours(open('/proc/self/mountinfo').read()) != ours(before):
        print('FAIL: the host mounts changed')
        status = 1
    if os.path.lexists('/glibc'):
        print('FAIL: /glibc appeared on the host')
        status = 1
    sys.exit(status)


class Root:
    """An overlay of / with a /glibc tree, under a temporary directory."""

    def __init__(self):
        self.top = os.environ[INSIDE]
        self.path = self.top + '/root'
        os.umask(0o022)
        sh('''
          t=$1
          mount -t tmpfs -o mode=0755 glibc-enter-test "$t"
          mkdir "$t/up" "$t/work" "$t/root" "$t/usr-up" "$t/usr-work"
          mount -t overlay overlay -o "lowerdir=/,upperdir=$t/up,workdir=$t/work" "$t/root"
          r=$t/root
          mount -t proc proc "$r/proc"
          mount --rbind /dev "$r/dev"
          mkdir -p "$r/glibc" "$r/var/db/xbps" "$r/opt/glibc-enter-test"
          mount -t tmpfs -o mode=0755 glibc "$r/glibc"
          mkdir -p "$r/glibc/usr" "$r/glibc/var/db/xbps"
          echo glibc-usr >"$t/usr-up/glibc-marker"
          echo xbps-db >"$r/glibc/var/db/xbps/xbps-marker"
          # Binds made in any namespace would now reach this one unless kept private.
          mount --make-rshared /
          install -o root -g root -m 4755 "$2" "$r/opt/glibc-enter-test/glibc-enter"
          install -o root -g root -m 0755 "$2" "$r/opt/glibc-enter-test/plain"
          chroot "$r" id -u korel-test >/dev/null 2>&1 || chroot "$r" useradd --no-create-home korel-test
        ''' + self.mount_usr, self.top, BINARY)

    # /glibc/usr: the system's /usr with one more file, so commands still run inside.
    mount_usr = '''
          mount -t overlay overlay -o "lowerdir=/usr,upperdir=$1/usr-up,workdir=$1/usr-work" "$1/root/glibc/usr"
    '''

    def shell(self, script):
        sh('r=$1/root\n' + script, self.top)

    def run(self, argv, stdin=''):
        return subprocess.run(['chroot', self.path, 'setpriv', '--reuid', USER, '--regid', USER,
                               '--clear-groups'] + argv, input=stdin, capture_output=True, text=True,
                              env=dict(os.environ, PATH='/usr/sbin:/usr/bin:/sbin:/bin', LANG='C'))

    def ids(self):
        uid = subprocess.run(['chroot', self.path, 'id', '-u', USER], capture_output=True, text=True).stdout
        gid = subprocess.run(['chroot', self.path, 'id', '-g', USER], capture_output=True, text=True).stdout
        return int(uid), int(gid)

    def mounts(self):
        return subprocess.run(['chroot', self.path, 'cat', '/proc/self/mountinfo'],
                              capture_output=True, text=True).stdout


def main():
    if not os.environ.get(INSIDE):
        outside()
    root = Root()
    uid, gid = root.ids()
    enter = '/opt/glibc-enter-test/glibc-enter'
    failures = 0

    def expect(name, result, status, stdout, stderr):
        nonlocal failures
        got = (result.returncode, result.stdout, result.stderr)
        if got != (status, stdout, stderr):
            failures += 1
            print('FAIL: %s: got %r, wanted %r' % (name, got, (status, stdout, stderr)))

    # The glibc tree inside; outside nothing moved, although every mount here is shared.
    before = root.mounts()
    expect('/usr and /var/db/xbps come from /glibc',
           root.run([enter, 'cat', '/usr/glibc-marker', '/var/db/xbps/xbps-marker']),
           0, 'glibc-usr\nxbps-db\n', '')
    expect('outside, /usr and /var/db/xbps are unchanged',
           root.run(['sh', '-c', 'ls /usr/glibc-marker /var/db/xbps/xbps-marker 2>/dev/null; true']), 0, '', '')
    if root.mounts() != before:
        failures += 1
        print('FAIL: the binds reached the namespace glibc-enter was started from')

    runs = [
        ('the command runs with the caller\'s real, effective and saved ids',
         [enter, 'sh', '-c', 'id -u; id -g; grep -E "^(Uid|Gid):" /proc/self/status'], '',
         0, '%d\n%d\nUid:\t%d\t%d\t%d\t%d\nGid:\t%d\t%d\t%d\t%d\n' % ((uid, gid) + (uid,) * 4 + (gid,) * 4), ''),
        ('the command is found through PATH and gets its arguments unchanged',
         [enter, 'printf', '%s|', 'a b', '-x', ''], '', 0, 'a b|-x||', ''),
        ('a command that is not found', [enter, 'no-such-command'], '',
         1, '', 'execv: No such file or directory\n'),
        ('a command that cannot be executed', [enter, '/etc/passwd'], '',
         1, '', 'execv: Permission denied\n'),
        ('without a command /bin/sh runs', [enter], 'id -u; echo "$0"; cat /usr/glibc-marker\n',
         0, '%d\n/bin/sh\nglibc-usr\n' % uid, ''),
        ('without set-user-ID it stops at unshare', ['/opt/glibc-enter-test/plain', 'true'], '',
         1, '', 'unshare: Operation not permitted\n'),
        # What a caller can do to the process before it starts.
        ('started with descriptors 0 to 2 closed, the command still finds them open',
         ['sh', '-c', 'exec "$@" 3>&1 <&- >&- 2>&-', 'sh', enter, 'sh', '-c',
          'for n in 0 1 2; do [ -e /proc/self/fd/$n ] && echo $n; done >&3'], '', 0, '0\n1\n2\n', ''),
        ('an empty argv[0] changes nothing', ['perl', '-e', 'exec {$ARGV[0]} ""', enter], 'id -u\n',
         0, '%d\n' % uid, ''),
        ('no argv at all changes nothing',
         ['python3', '-c', 'import ctypes, sys; ctypes.CDLL(None).execv(sys.argv[1].encode(), (ctypes.c_char_p * 1)())',
          enter], 'id -u\n', 0, '%d\n' % uid, ''),
    ]
    for name, argv, stdin, status, stdout, stderr in runs:
        expect(name, root.run(argv, stdin), status, stdout, stderr)

    # Trees that an ordinary user could have arranged are refused before anything is mounted.
    refusals = [
        ('/glibc/usr writable by others', 'chmod o+w "$r/glibc/usr"', 'chmod o-w "$r/glibc/usr"',
         '/glibc/usr' + REFUSED),
        ('/glibc writable by others', 'chmod o+w "$r/glibc"', 'chmod o-w "$r/glibc"', '/glibc' + REFUSED),
        ('/glibc/var/db writable by its group', 'chmod g+w "$r/glibc/var/db"', 'chmod g-w "$r/glibc/var/db"',
         '/glibc/var/db' + REFUSED),
        ('/glibc/var owned by the user', 'chown "$(chroot "$r" id -u korel-test)" "$r/glibc/var"', 'chown root "$r/glibc/var"',
         '/glibc/var' + REFUSED),
        ('/glibc/var/db/xbps owned by the user', 'chown "$(chroot "$r" id -u korel-test)" "$r/glibc/var/db/xbps"',
         'chown root "$r/glibc/var/db/xbps"', '/glibc/var/db/xbps' + REFUSED),
        ('a link in place of /glibc/usr',
         'umount "$r/glibc/usr" && rmdir "$r/glibc/usr" && ln -s /usr "$r/glibc/usr"',
         'rm "$r/glibc/usr" && mkdir "$r/glibc/usr" && ' + Root.mount_usr.strip(),
         '/glibc/usr' + REFUSED),
        ('a file in place of /glibc/var/db/xbps',
         'mv "$r/glibc/var/db/xbps" "$r/glibc/var/db/aside" && touch "$r/glibc/var/db/xbps"',
         'rm "$r/glibc/var/db/xbps" && mv "$r/glibc/var/db/aside" "$r/glibc/var/db/xbps"',
         '/glibc/var/db/xbps' + REFUSED),
        ('no /glibc/var/db/xbps', 'mv "$r/glibc/var/db/xbps" "$r/glibc/var/db/aside"',
         'mv "$r/glibc/var/db/aside" "$r/glibc/var/db/xbps"', 'mount: No such file or directory\n'),
        ('no /glibc/usr', 'umount "$r/glibc/usr" && rmdir "$r/glibc/usr"',
         'mkdir "$r/glibc/usr" && ' + Root.mount_usr.strip(), 'mount: No such file or directory\n'),
        ('no /var/db/xbps to mount on', 'rmdir "$r/var/db/xbps"', 'mkdir "$r/var/db/xbps"',
         'mount: No such file or directory\n'),
    ]
    for name, setup, undo, stderr in refusals:
        root.shell(setup)
        expect(name, root.run([enter, 'echo', 'ran']), 1, '', stderr)
        root.shell(undo)
    expect('the tree is whole again', root.run([enter, 'cat', '/var/db/xbps/xbps-marker']), 0, 'xbps-db\n', '')

    if failures:
        print('%d failure(s)' % failures)
        sys.exit(1)
    print('glibc-enter: all passed')


if __name__ == '__main__':
    main()
