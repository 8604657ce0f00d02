// glibc-enter: runs a command with /glibc/usr as /usr and /glibc/var/db/xbps as
// /var/db/xbps, in a mount namespace of its own.
//
// Usage: glibc-enter [command [argument ...]]
// Installed set-user-ID root; the command runs with the caller's own ids.
// Linked with the C library alone, so only C calls are used here.
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char *word)
{
	perror(word);
	exit(1);
}

// Anyone who could change these could choose what is mounted over /usr.
const char *const sources[] = {
	"/glibc", "/glibc/usr", "/glibc/var", "/glibc/var/db", "/glibc/var/db/xbps",
};

void checksource(const char *path)
{
	struct stat st;
	// A tree that is not there fails as the mount of it would.
	if (lstat(path, &st) < 0)
		fail("mount");
	if (!S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH))) {
		fprintf(stderr, "%s: not a directory owned by root and writable by root alone\n", path);
		exit(1);
	}
}

} // namespace

int main(int argc, char **argv)
{
	if (unshare(CLONE_NEWNS) < 0)
		fail("unshare");
	// A shared root would carry the binds below into every namespace of its peer group.
	if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) < 0)
		fail("mount");
	for (const char *path : sources)
		checksource(path);
	if (mount("/glibc/usr", "/usr", nullptr, MS_BIND, nullptr) < 0)
		fail("mount");
	if (mount("/glibc/var/db/xbps", "/var/db/xbps", nullptr, MS_BIND, nullptr) < 0)
		fail("mount");

	uid_t uid = getuid();
	gid_t gid = getgid();
	if (setreuid(uid, uid) < 0)
		fail("setuid");
	if (setregid(gid, gid) < 0)
		fail("setgid");
	uid_t ruid, euid, suid;
	gid_t rgid, egid, sgid;
	if (getresuid(&ruid, &euid, &suid) < 0 || ruid != uid || euid != uid || suid != uid) {
		fputs("setuid: the privileges were not given up\n", stderr);
		exit(1);
	}
	if (getresgid(&rgid, &egid, &sgid) < 0 || rgid != gid || egid != gid || sgid != gid) {
		fputs("setgid: the privileges were not given up\n", stderr);
		exit(1);
	}

	if (argc > 1) {
		execvp(argv[1], argv + 1);
	} else {
		char shell[] = "/bin/sh";
		char *const shellargv[] = {shell, nullptr};
		execvp(shell, shellargv);
	}
	fail("execv");
}
