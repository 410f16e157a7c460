// The reader of strace logs the shared-folder watch relies on: which calls
// count as made, written, renamed, linked, changed or removed by a path in
// the watched folder, or read by a path that may follow a link there, and
// which go through an open folder.
#include "SyscallWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using syscallwatch::Watch;

namespace {

// The watched folder. Lines that name "/srv/office2" and "/srv/officer" must not match it, so
// "below the folder" is judged by whole names and not by a text prefix.
const std::string kShared = "/srv/office";
// Relative names are resolved against this working folder when a process has no chdir, fchdir or
// AT_FDCWD path of its own in the log. In the fork case, pid 103 never appears as a child, so its
// unlink("c") resolves to /home/user/work/c and is not found.
const std::string kOutside = "/home/user/work";   // the first process's working folder

// One scenario. `what` is handed to SCOPED_TRACE, so a failing expectation names the case it came
// from.
struct Case {
  const char* what;
  // Order matters because a chdir, a fork or an unfinished call changes how the lines after it are
  // read.
  std::vector<std::string> lines;   // fed in order
  // An empty vector means the lines must yield no offence at all. Repeats are kept: MRG.rtf is
  // expected twice when two lines reach it by different routes.
  std::vector<std::string> paths;   // the offending paths found, in order
};

// Each case's lines fed to a watch of its own: the offending paths it found.
void expectOffences(const std::vector<Case>& cases) {
  // Each case gets a fresh Watch, so working folders and pending unfinished calls from one case
  // cannot change how the next is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Watch watch(kShared, kOutside);
    for (const std::string& line : c.lines) watch.feed(line);
    std::vector<std::string> found;
    // Only the paths are compared here; kind, pid, line and stack are checked by the tests further
    // down.
    for (const auto& o : watch.offences()) found.push_back(o.path);
    // EXPECT rather than ASSERT, so the remaining cases still run after a mismatch.
    EXPECT_EQ(found, c.paths);
  }
}

}  // namespace

// Each expected path is the absolute one after resolving. For example,
// "/srv/elsewhere/../office/f" is reported as "/srv/office/f", while "/srv/office/../elsewhere/f"
// lands outside and is not reported.
TEST(SyscallWatch, CallsByAPathInTheFolderAreFoundAndCallsThroughDescriptorsAreNot) {
  // Worked examples. In the rename case, renameat2's "../x" from /home/user/work lands at
  // /home/user/x, so only its target "/srv/office/y" is found. In the fork case, vfork returns 101
  // and clone3 returns 102, and both take 100's working folder /srv/office. After a failed chdir,
  // "x" still resolves against /home/user/work. A name taken one step from a descriptor is never
  // found here, and neither is a /proc/self/fd path.
  const std::vector<Case> cases = {
      // Writes, makes and removals by path.
      {"open for writing by an absolute path",
       {R"(100 openat(AT_FDCWD</home/user/work>, "/srv/office/obwin97.ini", O_WRONLY|O_CREAT|O_TRUNC|O_CLOEXEC, 0666) = 3</srv/office/obwin97.ini>)"},
       {"/srv/office/obwin97.ini"}},
      {"open with O_RDWR only (a table opened by path)",
       {R"(100 openat(AT_FDCWD</home/user/work>, "/srv/office/data/CONTACT.DB", O_RDWR|O_CLOEXEC) = 7)"},
       {"/srv/office/data/CONTACT.DB"}},
      {"open(2) with O_CREAT", {R"(100 open("/srv/office/data/OMBRX.LCK", O_RDONLY|O_CREAT, 0600) = 4)"},
       {"/srv/office/data/OMBRX.LCK"}},
      {"creat and truncate",
       {R"(100 creat("/srv/office/a.txt", 0644) = 3)", R"(100 truncate("/srv/office/b.txt", 0) = 0)"},
       {"/srv/office/a.txt", "/srv/office/b.txt"}},
      {"mkdir and rmdir of a folder below it",
       {R"(100 mkdir("/srv/office/data/SAFE", 0777) = 0)", R"(100 rmdir("/srv/office/data/REPAIR") = 0)"},
       {"/srv/office/data/SAFE", "/srv/office/data/REPAIR"}},
      {"rename either way, renameat2 into it",
       {R"(100 rename("/srv/office/x.new", "/home/user/x") = 0)",
        R"(100 renameat2(AT_FDCWD</home/user/work>, "../x", AT_FDCWD</home/user/work>, "/srv/office/y", RENAME_NOREPLACE) = 0)"},
       {"/srv/office/x.new", "/srv/office/y"}},
      {"unlink, chmod, utimensat and chown by path",
       {R"(100 unlink("/srv/office/data/.CONTACT.DB.new-12") = -1 ENOENT (No such file or directory))",
        R"(100 chmod("/srv/office/data", 02770) = 0)",
        R"(100 utimensat(AT_FDCWD</home/user/work>, "/srv/office/data/SAFE/mark", NULL, 0) = 0)",
        R"(100 fchownat(AT_FDCWD</home/user/work>, "/srv/office/f", 1000, 1000, AT_SYMLINK_NOFOLLOW) = 0)"},
       {"/srv/office/data/.CONTACT.DB.new-12", "/srv/office/data", "/srv/office/data/SAFE/mark", "/srv/office/f"}},
      {"links made in it", {R"(100 symlink("/etc/passwd", "/srv/office/p") = 0)", R"(100 link("/tmp/a", "/srv/office/b") = 0)"},
       {"/srv/office/p", "/srv/office/b"}},
      {"openat2 with O_CREAT in its struct",
       {R"(100 openat2(AT_FDCWD, "/srv/office/n", {flags=O_RDWR|O_CREAT|O_EXCL, mode=0600, resolve=RESOLVE_NO_SYMLINKS}, 24) = 3)"},
       {"/srv/office/n"}},
      {"what lies below the folder counts, not the folder itself nor a name that only starts like it",
       {R"(100 mkdir("/srv/office", 0777) = -1 EEXIST (File exists))", R"(100 mkdir("/srv/office2/x", 0700) = 0)",
        R"(100 mkdir("/srv/office/x", 0700) = 0)"},
       {"/srv/office/x"}},
      {"a path that leaves the folder by .. is judged where it lands",
       {R"(100 unlink("/srv/office/../elsewhere/f") = 0)", R"(100 unlink("/srv/elsewhere/../office/f") = 0)"},
       {"/srv/office/f"}},
      {"an escape in the name is decoded",
       {R"(100 openat(AT_FDCWD, "/srv/office/caf\303\251 \"list\".csv", O_WRONLY|O_CREAT|O_TRUNC, 0666) = 3)"},
       {"/srv/office/caf\303\251 \"list\".csv"}},
      {"an unfinished call is judged by its arguments",
       {R"(100 unlinkat(AT_FDCWD</home/user/work>, "/srv/office/data/REPAIR/x.DB", 0 <unfinished ...>)",
        R"(100 <... unlinkat resumed>) = 0)"},
       {"/srv/office/data/REPAIR/x.DB"}},
      {"[pid N] prefixes are read too", {R"([pid  4242] unlink("/srv/office/z") = 0)"}, {"/srv/office/z"}},

      // The working folder: relative names count when it is inside.
      {"relative to a working folder inside the folder, shown by AT_FDCWD",
       {R"(100 openat(AT_FDCWD</srv/office/data>, "CONTACT.DB-journal", O_RDWR|O_CREAT|O_CLOEXEC, 0644) = 9)"},
       {"/srv/office/data/CONTACT.DB-journal"}},
      {"relative to a working folder outside",
       {R"(100 openat(AT_FDCWD</home/user/work>, "out.csv", O_WRONLY|O_CREAT, 0666) = 3)",
        R"(100 unlink("old.csv") = 0)"}, {}},
      {"after chdir into it, a plain unlink of a relative name",
       {R"(100 chdir("/srv/office/data") = 0)", R"(100 unlink("OMBRX.LCK") = 0)", R"(100 rename("a", "../b") = 0)"},
       {"/srv/office/data/OMBRX.LCK", "/srv/office/data/a"}},
      {"a failed chdir leaves the working folder as it was",
       {R"(100 chdir("/srv/office/gone") = -1 ENOENT (No such file or directory))", R"(100 unlink("x") = 0)"}, {}},
      {"fchdir to a descriptor inside it",
       {R"(100 fchdir(5</srv/office/letters>) = 0)", R"(100 mkdir("new", 0700) = 0)"}, {"/srv/office/letters/new"}},
      {"a forked process inherits the working folder, a thread too",
       {R"(100 chdir("/srv/office") = 0)", R"(100 vfork( <unfinished ...>)", R"(100 <... vfork resumed>) = 101)",
        R"(100 clone3({flags=CLONE_VM|CLONE_FS|CLONE_THREAD, child_tid=0x7f, exit_signal=0, stack=0x7e, stack_size=0x7ff00}, 88) = 102)",
        R"(101 unlink("a") = 0)", R"(102 rmdir("b") = 0)", R"(103 unlink("c") = 0)"},
       {"/srv/office/a", "/srv/office/b"}},

      // What is fine.
      {"through an open folder", {R"(100 openat(7</srv/office/data>, "CONTACT.DB", O_RDWR|O_CREAT|O_EXCL|O_NOFOLLOW, 0600) = 8)",
                                   R"(100 renameat2(7</srv/office>, ".w-1", 7</srv/office>, "obwin97.ini", 0) = 0)",
                                   R"(100 unlinkat(7</srv/office/data/REPAIR>, "x", 0) = 0)",
                                   R"(100 mkdirat(7, "SAFE", 0700) = 0)",
                                   R"(100 utimensat(8</srv/office/a>, NULL, NULL, 0) = 0)",
                                   R"(100 fchownat(8</srv/office/a>, "", 0, 0, AT_EMPTY_PATH) = 0)"}, {}},
      {"through /proc/self/fd/N", {R"(100 openat(AT_FDCWD</home/user/work>, "/proc/self/fd/7/CONTACT.DB", O_RDWR|O_CREAT|O_NOFOLLOW, 0644) = 9)",
                                    R"(100 unlink("/proc/self/fd/7/CONTACT.DB-journal") = 0)",
                                    R"(100 open("/proc/4242/fd/7/OMBRX.LCK", O_RDWR|O_CREAT, 0600) = 3)",
                                    R"(100 linkat(AT_FDCWD, "/proc/self/fd/9", 7</srv/office>, "a", AT_SYMLINK_FOLLOW) = 0)"}, {}},
      // Reads by a path that may follow a link at its last step.
      {"reads by path that follow a link",
       {R"(100 openat(AT_FDCWD</home/user/work>, "/srv/office/obwin97.ini", O_RDONLY|O_CLOEXEC) = 3)",
        R"(100 open("/srv/office/forms/MRG.rtf", O_RDONLY) = 4)",
        R"(100 openat(AT_FDCWD</srv/office/forms>, "MRG.rtf", O_RDONLY) = 4)",
        R"(100 openat(AT_FDCWD, "/srv/office/letters", O_RDONLY|O_NONBLOCK|O_CLOEXEC|O_DIRECTORY) = 5)",
        R"(100 openat(9</home/user>, "/srv/office/x", O_RDONLY) = 5)",
        R"(100 openat2(AT_FDCWD, "/srv/office/y", {flags=O_RDONLY, resolve=RESOLVE_BENEATH}, 24) = 3)"},
       {"/srv/office/obwin97.ini", "/srv/office/forms/MRG.rtf", "/srv/office/forms/MRG.rtf", "/srv/office/letters",
        "/srv/office/x", "/srv/office/y"}},

      {"reads that follow no link or go through a descriptor",
       {R"(100 openat(AT_FDCWD</home/user/work>, "/srv/office/obwin97.ini", O_RDONLY|O_NOFOLLOW|O_CLOEXEC) = 3)",
        R"(100 openat(7</srv/office/forms>, "MRG.rtf", O_RDONLY|O_CLOEXEC) = 4)",
        R"(100 openat(AT_FDCWD, "/proc/self/fd/7/MRG.rtf", O_RDONLY) = 4)",
        R"(100 openat2(AT_FDCWD, "/srv/office/y", {flags=O_RDONLY, resolve=RESOLVE_NO_SYMLINKS}, 24) = 3)",
        R"(100 openat(AT_FDCWD, "/srv/officer/a", O_RDONLY) = 3)"}, {}},
      {"reads by path elsewhere and of the folder itself",
       {R"(100 openat(AT_FDCWD</home/user/work>, "/etc/hosts", O_RDONLY) = 3)",
        R"(100 openat(AT_FDCWD, "/srv/office", O_RDONLY|O_DIRECTORY) = 3)",
        R"(100 newfstatat(AT_FDCWD, "/srv/office/data", {st_mode=S_IFDIR|02775, st_size=4096, ...}, 0) = 0)",
                         R"(100 openat(AT_FDCWD, "/srv/office", O_RDONLY|O_PATH|O_NOFOLLOW|O_DIRECTORY) = 5</srv/office>)",
                         R"(100 readlinkat(5</srv/office>, "", "/x", 4096) = 2)",
                         R"(100 access("/srv/office/data", W_OK) = 0)"}, {}},
      {"writes outside the folder", {R"(100 openat(AT_FDCWD, "/home/user/.config/ombrex/engine.cfg", O_WRONLY|O_CREAT|O_TRUNC, 0600) = 3)",
                                     R"(100 symlink("/srv/office/x", "/tmp/l") = 0)"}, {}},
      {"lines that are no calls", {"100 +++ exited with 0 +++",
                                   "100 --- SIGCHLD {si_signo=SIGCHLD, si_code=CLD_EXITED, si_pid=101} ---",
                                   R"(100 <... openat resumed>) = 3)", ""}, {}},
  };
  // The expected vectors list offences in the order their lines were fed, across every case.
  expectOffences(cases);
}

// Below a folder others may write, a path of more than one name follows a
// link at every step but the last, whatever the flags say of the last one:
// only one name at a time from an open folder reaches what was meant. And a
// program there may have been changed by any of them.
TEST(SyscallWatch, WalksBelowTheFolderAndProgramsStartedInItAreFound) {
  // Worked examples of the walk rule. "/srv/office/forms/x.doc" with O_NOFOLLOW is found because
  // its earlier step /srv/office/forms lies below the folder. "/srv/office/forms" is not found,
  // since its only earlier step is the folder itself. Likewise "office/forms/x.doc" from 5</srv>
  // is found, but "office/forms" is not. "../letters" from forms is found while "./x.doc" is not.
  // Programs count whether run or only tried: the ENOENT execve of sendmail is found. "./tools/wp"
  // is resolved after chdir to /srv/office, and execveat with AT_EMPTY_PATH takes the path of its
  // descriptor.
  const std::vector<Case> cases = {
      {"a read by a path of two names, its last step not followed",
       {R"(100 openat(AT_FDCWD</home/user/work>, "/srv/office/forms/x.doc", O_RDONLY|O_NOFOLLOW|O_CLOEXEC) = 3)"},
       {"/srv/office/forms/x.doc"}},
      {"names walked from a descriptor of the folder or of a folder in it",
       {R"(100 openat(7</srv/office>, "letters/FITNESS/x.doc", O_RDONLY|O_NOFOLLOW|O_CLOEXEC) = 8)",
        R"(100 openat(9</srv/office/letters>, "FITNESS/x.doc", O_RDWR|O_CREAT|O_EXCL|O_NOFOLLOW, 0600) = 8)",
        R"(100 unlinkat(7</srv/office>, "data/REPAIR", AT_REMOVEDIR) = 0)",
        R"(100 openat(9</srv/office/forms>, "../letters", O_RDONLY|O_DIRECTORY|O_NOFOLLOW) = 8)",
        R"(100 renameat2(7</srv/office>, "a", 7</srv/office>, "data/a", RENAME_NOREPLACE) = 0)"},
       {"/srv/office/letters/FITNESS/x.doc", "/srv/office/letters/FITNESS/x.doc", "/srv/office/data/REPAIR",
        "/srv/office/letters", "/srv/office/data/a"}},
      {"from a working folder inside it, and from a descriptor outside it",
       {R"(100 openat(AT_FDCWD</srv/office/data>, "SAFE/CONTACT.DB", O_RDONLY|O_NOFOLLOW) = 3)",
        R"(100 openat(5</srv>, "office/forms/x.doc", O_RDONLY|O_NOFOLLOW) = 6)"},
       {"/srv/office/data/SAFE/CONTACT.DB", "/srv/office/forms/x.doc"}},
      {"programs in it started, by path, by a name from the working folder, by descriptor; tried or run",
       {R"(100 execve("/srv/office/mailer.sh", ["/srv/office/mailer.sh", "-t", "-i"], 0x7ffd2a1c /* 30 vars */) = 0)",
        R"(100 execve("/srv/office/sendmail", ["sendmail", "-t"], 0x7ffd2a1c /* 30 vars */) = -1 ENOENT (No such file or directory))",
        R"(100 chdir("/srv/office") = 0)",
        R"(100 execve("./tools/wp", ["./tools/wp", "a.doc"], 0x7ffd2a1c /* 30 vars */ <unfinished ...>)",
        R"(100 execveat(5</srv/office/tools>, "wp", ["wp"], 0x7ffd2a1c /* 30 vars */, 0) = 0)",
        R"(100 execveat(6</srv/office/tools/wp>, "", ["wp"], 0x7ffd2a1c /* 30 vars */, AT_EMPTY_PATH) = 0)"},
       {"/srv/office/mailer.sh", "/srv/office/sendmail", "/srv/office/tools/wp", "/srv/office/tools/wp",
        "/srv/office/tools/wp"}},

      {"one name at a time, and programs elsewhere",
       {R"(100 openat(AT_FDCWD</home/user/work>, "/srv/office/forms", O_RDONLY|O_NOFOLLOW|O_DIRECTORY|O_CLOEXEC) = 3)",
        R"(100 openat(7</srv/office>, "forms", O_RDONLY|O_NOFOLLOW|O_DIRECTORY|O_CLOEXEC) = 8)",
        R"(100 openat(8</srv/office/forms>, "x.doc", O_RDONLY|O_NOFOLLOW|O_CLOEXEC) = 9)",
        R"(100 openat(5</srv>, "office/forms", O_RDONLY|O_NOFOLLOW|O_DIRECTORY) = 6)",
        R"(100 openat(8</srv/office/forms>, "./x.doc", O_RDONLY|O_NOFOLLOW) = 9)",
        R"(100 execve("/usr/sbin/sendmail", ["sendmail", "-t", "-i"], 0x7ffd2a1c /* 30 vars */) = 0)",
        R"(100 execve("/srv/office2/run", ["run"], 0x7ffd2a1c /* 30 vars */) = 0)",
        R"(100 execveat(5</usr/bin>, "sh", ["sh"], 0x7ffd2a1c /* 30 vars */, 0) = 0)"},
       {}},
  };
  // Every case here is checked by paths alone; the kinds these walks and runs get are checked in
  // the next test.
  expectOffences(cases);
}

// Each line must give exactly one offence. So a by-path write that also walks below the folder
// (the second line) is reported once, as kChange. Through a descriptor a write alone does not
// count (first test), which leaves kWalk for the fifth line.
TEST(SyscallWatch, AnOffenceSaysWhatItDid) {
  using syscallwatch::Offence;
  // One log line and the single kind it must produce.
  const struct {
    const char* line;
    Offence::Kind kind;
  } cases[] = {
      {R"(100 unlink("/srv/office/a") = 0)", Offence::kChange},
      {R"(100 openat(AT_FDCWD, "/srv/office/data/x", O_WRONLY|O_CREAT|O_NOFOLLOW, 0600) = 3)", Offence::kChange},
      {R"(100 openat(AT_FDCWD, "/srv/office/obwin97.ini", O_RDONLY) = 3)", Offence::kRead},
      {R"(100 openat(AT_FDCWD, "/srv/office/forms/x.doc", O_RDONLY|O_NOFOLLOW) = 3)", Offence::kWalk},
      {R"(100 openat(7</srv/office>, "forms/x.doc", O_WRONLY|O_CREAT|O_NOFOLLOW, 0600) = 3)", Offence::kWalk},
      {R"(100 execve("/srv/office/mailer.sh", ["mailer.sh"], 0x1 /* 3 vars */) = 0)", Offence::kRun},
  };
  // A fresh Watch per line, so the offence counted is that line's alone.
  for (const auto& c : cases) {
    Watch watch(kShared, kOutside);
    watch.feed(c.line);
    // ASSERT stops this iteration before offences()[0] is read when there is no offence, or more
    // than one; the streamed line names the failing case.
    ASSERT_EQ(watch.offences().size(), 1u) << c.line;
    EXPECT_EQ(watch.offences()[0].kind, c.kind) << c.line;
  }
}

// An offence carries the pid, the call name, the line without its pid, and the stack frames
// printed after it.
TEST(SyscallWatch, AnOffenceKeepsItsLineProcessAndStack) {
  Watch watch(kShared, kOutside);
  // The leading "321 " becomes o.pid and is stripped from o.line, as checked below.
  watch.feed(R"(321 unlinkat(AT_FDCWD</home/user/work>, "/srv/office/data/REPAIR/a.DB", 0) = 0)");
  // Lines starting " > " are frames and attach to the call line fed just before them.
  watch.feed(" > /usr/lib/x86_64-linux-gnu/libc.so.6(unlinkat+0xb) [0xf0d5b]");
  watch.feed(" > /build/obrepair(_ZN6repair9clearWorkEv+0x2e) [0x1d2e]");
  // A call that is no offence. Its frame on the next line must go to it, not to the unlinkat
  // offence, so that offence's stack stays at two frames.
  watch.feed(R"(321 openat(AT_FDCWD, "/etc/hosts", O_RDONLY) = 3)");
  watch.feed(" > /usr/lib/x86_64-linux-gnu/libc.so.6(open64+0x1) [0x1]");
  ASSERT_EQ(watch.offences().size(), 1u);
  const auto& o = watch.offences()[0];
  EXPECT_EQ(o.pid, 321);
  EXPECT_EQ(o.call, "unlinkat");
  EXPECT_EQ(o.line, R"(unlinkat(AT_FDCWD</home/user/work>, "/srv/office/data/REPAIR/a.DB", 0) = 0)");
  // The frames are joined in the order fed, each ending in a newline, with their leading " > "
  // kept.
  EXPECT_EQ(o.stack, " > /usr/lib/x86_64-linux-gnu/libc.so.6(unlinkat+0xb) [0xf0d5b]\n"
                     " > /build/obrepair(_ZN6repair9clearWorkEv+0x2e) [0x1d2e]\n");
  // calls() counts call lines, not frames. The /etc/hosts read counts too, though it gives no
  // offence.
  EXPECT_EQ(watch.calls(), 2);
}

// unquote takes a name with its surrounding quotes as strace prints it and returns the raw bytes.
// It undoes backslash escapes of quote, backslash, octal ("\76" becomes '>'), hex ("\x41" becomes
// 'A'), \t and \n.
TEST(SyscallWatch, NamesAsStracePrintsThem) {
  struct {
    const char* shown;
    // A std::string rather than const char*, so the "\0" case can hold a one-byte string whose
    // byte is NUL.
    std::string decoded;
  } const cases[] = {
      {R"("plain")", "plain"},
      {R"("a\"b\\c")", "a\"b\\c"},
      {R"("\303\251t\303\251")", "\303\251t\303\251"},
      {R"("x\76y")", "x>y"},
      {R"("\x41\x2f")", "A/"},
      {R"("tab\there\n")", "tab\there\n"},
      {R"("\0")", std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(syscallwatch::unquote(c.shown), c.decoded) << c.shown;
  // resolvedPath joins a relative name to the base, drops "." and empty names, and lets ".."
  // remove the name before it: "/a/b" with "../c/./d//e" gives "/a/c/d/e".
  EXPECT_EQ(syscallwatch::resolvedPath("/a/b", "../c/./d//e"), "/a/c/d/e");
  // An absolute name ignores the base, and a ".." that would climb above the root stays at the
  // root: "/x/../../y" gives "/y".
  EXPECT_EQ(syscallwatch::resolvedPath("/a", "/x/../../y"), "/y");
  // ".." from the root itself is still "/".
  EXPECT_EQ(syscallwatch::resolvedPath("/", ".."), "/");
}
