// The tracker's files on disk through the real binary: site files that are
// there but cannot be read, or are no files at all; saves that fail at the
// end; two trackers in one folder, and kills during saves; outputs that
// cannot be written; misspelled settings; a terminal that goes away.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/talvesk_sites.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using ltr::testing::Command;
using ltr::testing::Outcome;
using ltr::testing::readFile;
using namespace std::chrono_literals;

const std::string kTalvesk = LTR_BINARY_DIR "/talvesk";

constexpr const char* kSystem =
    "Test Site\nMAP=55555555\n   851.0125,1\n   851.0375,2\n   851.0625,3\n   851.0875,4\n   851.1125,5\n";
constexpr const char* kGroups = ";VER=3\n010a,7,20,\"Fire\",0,0,0\n0305,7,10,\"Police\",0,0,0\n";

bool runningAsRoot() { return ::geteuid() == 0; }

// Whether a run can be bound by permissions: as a user, or as root through setpriv.
bool permissionsBind() {
  static const bool can =
      !runningAsRoot() || ltr::testing::run(ltr::testing::shell("command -v setpriv")).exitCode == 0;
  return can;
}

class TalveskFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Permissions bind only a user that is not root: the runs that need
    // them are made as nobody then, in a folder nobody may write.
    if (runningAsRoot()) fs::permissions(dir_.path(), fs::perms::all);
    dir_.write("site.scn", ltr::testing::kRegularSite);
    Command c;
    c.argv = {LTR_BINARY_DIR "/ltrgen", (dir_ / "site.scn").string(), "--edges", (dir_ / "site.edges").string()};
    c.env = {"PATH=/usr/bin:/bin"};
    ASSERT_EQ(ltr::testing::run(c).exitCode, 0);
    fs::permissions(dir_ / "site.edges", fs::perms::all);
  }

  // talvesk headless at fast pace on the site's edges, without a receiver.
  Command talvesk(std::vector<std::string> extra = {}, bool asNobody = false) const {
    Command c;
    c.argv = {kTalvesk};
    if (asNobody && runningAsRoot())
      c.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", kTalvesk};
    c.env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TRACKCONSOLE=none", "TRACKPACE=fast", "TRACKSTARTTIME=1100000000",
             "TRACKCOM1=edges:" + (dir_ / "site.edges").string(), "TRACKSCAN=NONE"};
    for (const std::string& e : extra) {
      const std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(c.env, [&](const std::string& d) { return d.rfind(key, 0) == 0; });
      c.env.push_back(e);
    }
    c.cwd = dir_.path();
    c.limit = 15s;
    return c;
  }

  void writeSite() const {
    dir_.write("0001Sys.txt", kSystem);
    dir_.write("0001Grp.txt", kGroups);
  }
  bool exists(const char* name) const { return fs::exists(fs::symlink_status(dir_ / name)); }

  ltr::testing::TempDir dir_{"talvesk-files"};
};

// A site file that is there but cannot be read is named with the reason,
// the run goes on to its end, and the file is never saved over.
TEST_F(TalveskFiles, UnreadableSiteFilesAreSaidAndNeverSavedOver) {
  struct Case {
    const char* what;
    const char* file;
    std::string said;
    int exitCode;  // 1: the list it would have saved is said not saved
  } cases[] = {
      {"no read permission", "0001Grp.txt", "0001Grp.txt: Permission denied", 1},
      {"a folder", "0001Grp.txt", "0001Grp.txt: Is a directory", 1},
      {"a FIFO nobody writes", "0001Sys.txt", "0001Sys.txt: a FIFO, not read", 1},
      {"a device that never ends", "0001Grp.txt", "0001Grp.txt: a device, not read", 1},
      {"a FIFO as the map file", "0001Map.txt", "0001Map.txt: a FIFO, not read", 0},
      {"a FIFO as the page log", "0001Page.txt", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "no read permission" && !permissionsBind()) continue;
    for (const char* f : {"0001Sys.txt", "0001Grp.txt", "0001Map.txt", "0001Page.txt", "0001Sys.bak", "0001Grp.bak"})
      fs::remove_all(dir_ / f);
    writeSite();
    const std::string path = (dir_ / c.file).string();
    const std::string before = readFile(path);
    const std::string kind = c.what;
    if (kind == "no read permission") {
      fs::permissions(path, fs::perms::owner_write);
    } else if (kind == "a folder") {
      fs::remove(path);
      fs::create_directory(path);
    } else if (kind.find("FIFO") != std::string::npos) {
      fs::remove(path);
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
      fs::permissions(path, fs::perms::all);
    } else {
      fs::remove(path);
      fs::create_symlink("/dev/zero", path);
    }
    const Outcome o = ltr::testing::run(talvesk({}, true));
    ASSERT_FALSE(o.timedOut);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    if (kind == "a FIFO as the page log") {
      EXPECT_NE(o.err.find("0001Page.txt: not a regular file; the page log is not written"), std::string::npos)
          << o.err;
    } else {
      EXPECT_NE(o.err.find(c.said + " (kept as it is; not saved over)"), std::string::npos) << o.err;
    }
    if (c.exitCode == 1) {
      EXPECT_NE(o.err.find(std::string(c.file) + ": not saved: it could not be read when the site was opened"),
                std::string::npos)
          << o.err;
    }
    // Still what it was, and no backup made of it.
    if (kind == "no read permission") {
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
      EXPECT_EQ(readFile(path), before);
    } else if (kind == "a folder") {
      EXPECT_TRUE(fs::is_directory(path));
    } else if (kind.find("FIFO") != std::string::npos) {
      EXPECT_TRUE(fs::is_fifo(path));
    } else {
      EXPECT_EQ(fs::read_symlink(path), "/dev/zero");
    }
    std::string bak = c.file;
    bak.replace(bak.size() - 4, 4, ".bak");
    EXPECT_FALSE(exists(bak.c_str()));
    // The files that could be read are saved as ever.
    if (std::string(c.file) != "0001Sys.txt") {
      EXPECT_EQ(dir_.read("0001Sys.bak"), kSystem);
    }
  }
}

// A save that fails at the end of the input is said, with the file and the
// reason, and the run ends with 1; the files stay as they were.
TEST_F(TalveskFiles, ASaveThatFailsAtTheEndIsSaidAndFailsTheRun) {
  if (!permissionsBind()) GTEST_SKIP() << "root without setpriv: a read-only folder binds nobody";
  writeSite();
  // What the run appends to and locks is there already, writable.
  for (const char* f : {"1234Page.txt", "0001Page.txt", "talvesk.lock"}) {
    dir_.write(f, "");
    fs::permissions(dir_ / f, fs::perms::all);
  }
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  const Outcome o = ltr::testing::run(talvesk({}, true));
  fs::permissions(dir_.path(), fs::perms::all);
  EXPECT_EQ(o.exitCode, 1) << o.err;
  for (const char* f : {"0001Grp.txt", "0001Sys.txt"}) {
    const std::string said = std::string(f) + ": not saved: Permission denied\n";
    const std::size_t at = o.err.find(said);
    ASSERT_NE(at, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(said, at + 1), std::string::npos) << "said twice: " << o.err;
  }
  EXPECT_EQ(dir_.read("0001Sys.txt"), kSystem);
  EXPECT_EQ(dir_.read("0001Grp.txt"), kGroups);
}

// A save keeps the file's permission bits; a temporary that a killed
// writer left is removed at the next start, one of a running process kept.
TEST_F(TalveskFiles, SavesKeepTheModeAndStaleTemporariesGo) {
  writeSite();
  fs::permissions(dir_ / "0001Grp.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::permissions(dir_ / "0001Sys.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // pid_max is at most 2^22: this writer cannot be running.
  dir_.write("0001Grp.txt.4999999.new", "half-made");
  dir_.write("0001Grp.bak.4999999.new", "half-made");
  const std::string live = "0001Sys.txt." + std::to_string(::getpid()) + ".new";
  dir_.write(live, "another writer's");
  const Outcome o = ltr::testing::run(talvesk());
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(dir_.read("0001Grp.bak"), kGroups);  // saved, not only left
  EXPECT_EQ(fs::status(dir_ / "0001Grp.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(dir_ / "0001Sys.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(exists("0001Grp.txt.4999999.new"));
  EXPECT_FALSE(exists("0001Grp.bak.4999999.new"));
  EXPECT_EQ(dir_.read(live), "another writer's");
}

// Outputs the README names that cannot be opened are said and fail the run.
TEST_F(TalveskFiles, OutputsInAFolderThatDoesNotExistFailTheRun) {
  ASSERT_EQ(ltr::testing::run(ltr::testing::shell("exec '" LTR_BINARY_DIR "/ltrgen' '" + (dir_ / "site.scn").string() +
                                                   "' --audio '" + (dir_ / "site.wav").string() + "'"))
                .exitCode,
            0);
  struct Case {
    std::vector<std::string> env;
    std::string said;
  } cases[] = {
      {{"TRACKEDGELOG=nowhere/rec.txt"}, "TRACKEDGELOG: nowhere/rec.txt: No such file or directory"},
      {{"TRACKEVENTS=nowhere/e.jsonl"}, "TRACKEVENTS=nowhere/e.jsonl: No such file or directory; no event stream"},
      {{"TRACKSLICERTRACE=nowhere/t.csv", "TRACKCOM1=audio:" + (dir_ / "site.wav").string()},
       "nowhere/t.csv: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const Outcome o = ltr::testing::run(talvesk(c.env));
    EXPECT_EQ(o.exitCode, 1) << o.err;
    const std::size_t at = o.err.find(c.said + "\n");
    ASSERT_NE(at, std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(c.said, at + 1), std::string::npos) << "said twice: " << o.err;
  }
}

// An edge recording never replaces the programs' own files, and keeps the
// recording it replaces as its backup.
TEST_F(TalveskFiles, AnEdgeRecordingKeepsTheOlderOneAndNeverTakesASiteFile) {
  writeSite();
  const Outcome refused = ltr::testing::run(talvesk({"TRACKEDGELOG=0001Grp.txt"}));
  EXPECT_EQ(refused.exitCode, 0) << refused.err;
  EXPECT_NE(refused.err.find("TRACKEDGELOG: 0001Grp.txt: one of the programs' own files; not written"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(dir_.read("0001Grp.txt").find("\"Police\""), std::string::npos);

  dir_.write("rec.txt", "# an older recording\n");
  ASSERT_EQ(ltr::testing::run(talvesk({"TRACKEDGELOG=rec.txt"})).exitCode, 0);
  EXPECT_EQ(dir_.read("rec.bak"), "# an older recording\n");
  const std::string first = dir_.read("rec.txt");
  EXPECT_EQ(first.rfind("# edge log", 0), 0u) << first.substr(0, 80);
  ASSERT_EQ(ltr::testing::run(talvesk({"TRACKEDGELOG=rec.txt"})).exitCode, 0);
  EXPECT_EQ(dir_.read("rec.bak"), first);
}

// Values that name nothing are said, with what the run uses instead.
TEST_F(TalveskFiles, MisspelledSettingsAreSaid) {
  struct Case {
    std::string env, said;
  } cases[] = {
      {"TRACKSCAN=AR500", "TRACKSCAN=AR500: no such model; using AR8000 (models: PCR1000 "},
      {"TRACKSCANPORT=COM7", "TRACKSCANPORT=COM7: names no port (COM1 to COM4, or NONE); the receiver gets no port"},
      {"TRACKSLICERPORT=C0M1", "TRACKSLICERPORT=C0M1: names no port (COM1 to COM4, or NONE); no slicer port"},
      {"TRACKSCANPARK=85l.0", "TRACKSCANPARK=85l.0: not a frequency in MHz above 1.0 and below 1000; no park channel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    const Outcome o = ltr::testing::run(talvesk({c.env}));
    EXPECT_FALSE(o.timedOut);
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
  }
  const Outcome fine = ltr::testing::run(talvesk({"TRACKSCANPORT=none", "TRACKSCANPARK=854"}));
  EXPECT_EQ(fine.err.find("TRACKSCAN"), std::string::npos) << fine.err;
}

// Text from files printed outside the screen cannot drive the terminal.
TEST_F(TalveskFiles, ControlCharactersFromFilesArePrintedEscaped) {
  dir_.write("0001Sys.txt", kSystem);
  dir_.write("0001Grp.txt", std::string(kGroups) + "0500,7,\x1b]0;owned\x07\n");
  const Outcome bad = ltr::testing::run(talvesk());
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.out.find("bad Group designation entry.\n0500,7,\\x1b]0;owned\\x07\n"), std::string::npos) << bad.out;
  dir_.write("env.txt", "TRACKSCAN=a\x1b[2Jb c\n");
  const Outcome env = ltr::testing::run(talvesk({"TRACKENV=env.txt"}));
  EXPECT_EQ(env.exitCode, 33);
  EXPECT_NE(env.out.find("TRACKSCAN=a\\x1b[2Jb c"), std::string::npos) << env.out;
  for (const Outcome* o : {&bad, &env}) EXPECT_EQ((o->out + o->err).find('\x1b'), std::string::npos);
}

// A site file as the program writes it: the header, every seeded entry, a
// line end last.
bool wholeGroupFile(const std::string& text, int entries) {
  if (text.rfind(";VER=3\n", 0) != 0 || text.empty() || text.back() != '\n') return false;
  int found = 0;
  for (std::size_t at = text.find("\"G"); at != std::string::npos; at = text.find("\"G", at + 1)) ++found;
  return found == entries;
}

// Two trackers started together in one folder, again and again, each run
// killed at a random moment of its save: the second is always refused with
// the holder's process id, and the site's files and their backups are
// always whole. LTR_SAVE_RACE_ROUNDS runs more rounds for a measurement.
TEST_F(TalveskFiles, KillsDuringSavesWithTwoTrackersRacingLeaveWholeFiles) {
  constexpr int kEntries = 20000;  // about a megabyte: a save takes a while
  std::string groups = ";VER=3\n";
  for (int id = 1; id <= kEntries; ++id) {
    char line[64];
    std::snprintf(line, sizeof line, "%04x,7,%d,\"G%d\",0,0,0\n", id, id % 99 + 1, id);
    groups += line;
  }
  dir_.write("0001Sys.txt", kSystem);
  dir_.write("0001Grp.txt", groups);
  const std::string edges = readFile(dir_ / "site.edges");
  const std::string fifo = (dir_ / "edges.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const char* env = std::getenv("LTR_SAVE_RACE_ROUNDS");
  const int rounds = env != nullptr ? std::atoi(env) : 12;
  std::mt19937 random(12345);
  int refusedRight = 0, cutMidSave = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    // The writer stays open: the winner plays the edges and waits for more.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, edges.data(), edges.size()), static_cast<ssize_t>(edges.size()));
    fs::remove(dir_ / "0001Page.txt");
    const Command c = talvesk({"TRACKCOM1=edges:" + fifo});
    ltr::testing::Process a(c), b(c);
    // One is refused at once; the other confirms the site.
    ASSERT_TRUE(ltr::testing::pollUntil([&] {
      return a.errSoFar().find("in use by") != std::string::npos || b.errSoFar().find("in use by") != std::string::npos;
    }, 10s)) << a.errSoFar() << b.errSoFar();
    ltr::testing::Process& refused = a.errSoFar().find("in use by") != std::string::npos ? a : b;
    ltr::testing::Process& winner = &refused == &a ? b : a;
    const Outcome loser = refused.wait();
    EXPECT_EQ(loser.exitCode, 2) << loser.err;
    if (loser.err.find("talvesk.lock: in use by process " + std::to_string(winner.pid())) != std::string::npos)
      ++refusedRight;
    ASSERT_TRUE(ltr::testing::pollUntil([&] { return exists("0001Page.txt"); }, 10s));
    const auto temporaryThere = [&] {
      for (const auto& e : fs::directory_iterator(dir_.path()))
        if (e.path().extension() == ".new") return true;
      return false;
    };
    winner.signal(SIGTERM);  // the shutdown saves...
    ltr::testing::pollUntil(temporaryThere, 2s, 0ms);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    winner.signal(SIGKILL);  // ...and is cut somewhere in it
    winner.wait();
    ::close(writer);
    if (temporaryThere()) ++cutMidSave;
    EXPECT_TRUE(wholeGroupFile(dir_.read("0001Grp.txt"), kEntries));
    if (exists("0001Grp.bak")) {
      EXPECT_TRUE(wholeGroupFile(dir_.read("0001Grp.bak"), kEntries));
    }
    for (const char* f : {"0001Sys.txt", "0001Sys.bak"}) {
      if (exists(f)) {
        EXPECT_NE(dir_.read(f).find("851.1125,5"), std::string::npos) << f;
      }
    }
  }
  EXPECT_EQ(refusedRight, rounds);
  std::printf("rounds %d, second tracker refused naming the holder %d, kills that cut a save %d\n", rounds,
              refusedRight, cutMidSave);
  // The next start clears what the kills left.
  ASSERT_EQ(ltr::testing::run(talvesk()).exitCode, 0);
  for (const auto& e : fs::directory_iterator(dir_.path())) EXPECT_NE(e.path().extension(), ".new") << e.path();
}

// A terminal that ends without a hang-up signal (here the signal is held
// back by the mask the program inherits) is taken as one: the site saved,
// the program gone at once with the hang-up's exit code.
TEST_F(TalveskFiles, ATerminalThatGoesAwayIsAHangUp) {
  writeSite();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  const winsize size{43, 80, 0, 0};
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  ASSERT_EQ(::fcntl(master, F_SETFL, O_NONBLOCK), 0);
  const std::string edges = "TRACKCOM1=edges:" + (dir_ / "site.edges").string();
  const std::string cwd = dir_.path().string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setsid();
    const int fd = ::open(slave.c_str(), O_RDWR);  // the session's terminal now
    if (fd < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(120);
    for (int n = 0; n < 3; ++n) ::dup2(fd, n);
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &hup, nullptr);
    const char* argv[] = {kTalvesk.c_str(), nullptr};
    const char* envp[] = {"PATH=/usr/bin:/bin", "TERM=xterm", "TZ=UTC", "TRACKPACE=real", "TRACKSTARTTIME=1100000000",
                          edges.c_str(), "TRACKSCAN=NONE", nullptr};
    ::execve(argv[0], const_cast<char**>(argv), const_cast<char**>(envp));
    ::_exit(121);
  }
  // Read the screen until the site is confirmed; then the terminal goes.
  std::string screen;
  ASSERT_TRUE(ltr::testing::pollUntil([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) {
      screen.append(buf, static_cast<std::size_t>(n));
      if (n < static_cast<ssize_t>(sizeof buf)) break;
    }
    return exists("0001Page.txt");
  }, 10s));
  ::close(master);
  int status = 0;
  const bool ended = ltr::testing::pollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5s);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "still running after its terminal went";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
  EXPECT_EQ(dir_.read("0001Grp.bak"), kGroups);  // saved on the way out
}

}  // namespace
