// Every utility of the box, one row each. "install" and "[" come first, then
// alphabetical order, except that sha512sum precedes sha512-224sum and sha512-256sum.
// A utility joins by declaring its entry here and adding its row in that order.
#include "table.h"

// Binds each command name to the function that runs it, as constant data that needs no set-up at
// run time. The dispatcher in main walks the rows from the top, compares the base name of argv[0]
// with each name, and returns what the matching entry returns. When no row matches, the same rows
// supply the printed list of names. Entries get argc and argv with the utility's own name in
// argv[0], so "korel-box ls -l" reaches lsmain with argc 2. Two functions serve two names each, so
// there are more rows than declarations.
int basenamemain(int argc, char **argv);
int calmain(int argc, char **argv);
int catmain(int argc, char **argv);
int chgrpmain(int argc, char **argv);
int chmodmain(int argc, char **argv);
int chownmain(int argc, char **argv);
int chrootmain(int argc, char **argv);
int cksummain(int argc, char **argv);
int cmpmain(int argc, char **argv);
int colsmain(int argc, char **argv);
int commmain(int argc, char **argv);
int cpmain(int argc, char **argv);
int cronmain(int argc, char **argv);
int cutmain(int argc, char **argv);
int datemain(int argc, char **argv);
int ddmain(int argc, char **argv);
int dirnamemain(int argc, char **argv);
int dumain(int argc, char **argv);
int echomain(int argc, char **argv);
int edmain(int argc, char **argv);
int envmain(int argc, char **argv);
int expandmain(int argc, char **argv);
int exprmain(int argc, char **argv);
int falsemain(int argc, char **argv);
int findmain(int argc, char **argv);
int flockmain(int argc, char **argv);
int foldmain(int argc, char **argv);
int getconfmain(int argc, char **argv);
int grepmain(int argc, char **argv);
int headmain(int argc, char **argv);
int hostnamemain(int argc, char **argv);
int joinmain(int argc, char **argv);
int killmain(int argc, char **argv);
int linkmain(int argc, char **argv);
int lnmain(int argc, char **argv);
int loggermain(int argc, char **argv);
int lognamemain(int argc, char **argv);
int lsmain(int argc, char **argv);
int md5summain(int argc, char **argv);
int mkdirmain(int argc, char **argv);
int mkfifomain(int argc, char **argv);
int mknodmain(int argc, char **argv);
int mktempmain(int argc, char **argv);
int mvmain(int argc, char **argv);
int nicemain(int argc, char **argv);
int nlmain(int argc, char **argv);
int nohupmain(int argc, char **argv);
int odmain(int argc, char **argv);
int pastemain(int argc, char **argv);
int pathchkmain(int argc, char **argv);
int printenvmain(int argc, char **argv);
// The suffix keeps this apart from the C library's printf. The same goes for killmain, linkmain,
// syncmain and others whose bare names are library functions, so a new entry needs the suffix too.
int printfmain(int argc, char **argv);
int pwdmain(int argc, char **argv);
int readlinkmain(int argc, char **argv);
int renicemain(int argc, char **argv);
int revmain(int argc, char **argv);
int rmdirmain(int argc, char **argv);
int rmmain(int argc, char **argv);
int sedmain(int argc, char **argv);
int seqmain(int argc, char **argv);
int setsidmain(int argc, char **argv);
int sha1summain(int argc, char **argv);
int sha224summain(int argc, char **argv);
int sha256summain(int argc, char **argv);
int sha384summain(int argc, char **argv);
int sha512summain(int argc, char **argv);
// A hyphen cannot stand in a C++ identifier, so the row's string and the function's name differ
// here: "sha512-224sum" leads to this function and "sha512-256sum" to the next.
int sha512t224summain(int argc, char **argv);
int sha512t256summain(int argc, char **argv);
int sleepmain(int argc, char **argv);
int sortmain(int argc, char **argv);
int splitmain(int argc, char **argv);
int spongemain(int argc, char **argv);
int stringsmain(int argc, char **argv);
int syncmain(int argc, char **argv);
int tailmain(int argc, char **argv);
int tarmain(int argc, char **argv);
int teemain(int argc, char **argv);
// Entry for both "[" and "test". Which of the two was used shows in argv[0] alone, and that may
// still carry a directory, as in "/bin/[", because the dispatcher strips the path for its
// comparison but passes argv on as it came.
int testmain(int argc, char **argv);
int tftpmain(int argc, char **argv);
int timemain(int argc, char **argv);
int touchmain(int argc, char **argv);
int trmain(int argc, char **argv);
int truemain(int argc, char **argv);
int tsortmain(int argc, char **argv);
int ttymain(int argc, char **argv);
int unamemain(int argc, char **argv);
int unexpandmain(int argc, char **argv);
int uniqmain(int argc, char **argv);
int unlinkmain(int argc, char **argv);
int uudecodemain(int argc, char **argv);
int uuencodemain(int argc, char **argv);
int wcmain(int argc, char **argv);
int whichmain(int argc, char **argv);
int whoamimain(int argc, char **argv);
int xargsmain(int argc, char **argv);
// Entry for both "install" and "xinstall". The printed list leaves out the "install" row by its
// name, so this function shows up there once, as "xinstall".
int xinstallmain(int argc, char **argv);
int yesmain(int argc, char **argv);

const Utility utilities[] = {
    {"install", xinstallmain},
    {"[", testmain},
    {"basename", basenamemain},
    {"cal", calmain},
    {"cat", catmain},
    {"chgrp", chgrpmain},
    {"chmod", chmodmain},
    {"chown", chownmain},
    {"chroot", chrootmain},
    {"cksum", cksummain},
    {"cmp", cmpmain},
    {"cols", colsmain},
    {"comm", commmain},
    {"cp", cpmain},
    {"cron", cronmain},
    {"cut", cutmain},
    {"date", datemain},
    {"dd", ddmain},
    {"dirname", dirnamemain},
    {"du", dumain},
    {"echo", echomain},
    {"ed", edmain},
    {"env", envmain},
    {"expand", expandmain},
    {"expr", exprmain},
    {"false", falsemain},
    {"find", findmain},
    {"flock", flockmain},
    {"fold", foldmain},
    {"getconf", getconfmain},
    {"grep", grepmain},
    {"head", headmain},
    {"hostname", hostnamemain},
    {"join", joinmain},
    {"kill", killmain},
    {"link", linkmain},
    {"ln", lnmain},
    {"logger", loggermain},
    {"logname", lognamemain},
    {"ls", lsmain},
    {"md5sum", md5summain},
    {"mkdir", mkdirmain},
    {"mkfifo", mkfifomain},
    {"mknod", mknodmain},
    {"mktemp", mktempmain},
    {"mv", mvmain},
    {"nice", nicemain},
    {"nl", nlmain},
    {"nohup", nohupmain},
    {"od", odmain},
    {"paste", pastemain},
    {"pathchk", pathchkmain},
    {"printenv", printenvmain},
    {"printf", printfmain},
    {"pwd", pwdmain},
    {"readlink", readlinkmain},
    {"renice", renicemain},
    {"rev", revmain},
    {"rm", rmmain},
    {"rmdir", rmdirmain},
    {"sed", sedmain},
    {"seq", seqmain},
    {"setsid", setsidmain},
    {"sha1sum", sha1summain},
    {"sha224sum", sha224summain},
    {"sha256sum", sha256summain},
    {"sha384sum", sha384summain},
    {"sha512sum", sha512summain},
    {"sha512-224sum", sha512t224summain},
    {"sha512-256sum", sha512t256summain},
    {"sleep", sleepmain},
    {"sort", sortmain},
    {"split", splitmain},
    {"sponge", spongemain},
    {"strings", stringsmain},
    {"sync", syncmain},
    {"tail", tailmain},
    {"tar", tarmain},
    {"tee", teemain},
    {"test", testmain},
    {"tftp", tftpmain},
    {"time", timemain},
    {"touch", touchmain},
    {"tr", trmain},
    {"true", truemain},
    {"tsort", tsortmain},
    {"tty", ttymain},
    {"uname", unamemain},
    {"unexpand", unexpandmain},
    {"uniq", uniqmain},
    {"unlink", unlinkmain},
    {"uudecode", uudecodemain},
    {"uuencode", uuencodemain},
    {"wc", wcmain},
    {"which", whichmain},
    {"whoami", whoamimain},
    {"xargs", xargsmain},
    {"xinstall", xinstallmain},
    {"yes", yesmain},
};

// Has to stand in the file that defines the array, because table.h declares it without a length
// and sizeof would not compile there. The count follows the rows by itself: with 16-byte rows, 99
// of them take 1584 bytes, and 1584 / 16 gives 99.
const size_t utilitycount = sizeof utilities / sizeof utilities[0];
