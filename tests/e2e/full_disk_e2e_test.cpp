// The event file on a disk that really fills: a small tmpfs of its own,
// mounted in a mount namespace (unshare, so no root is needed where user
// namespaces are allowed), most of it taken by a filler file. quorvex plays
// the first half of a site through a FIFO until the disk is full, the
// filler goes, the second half follows; then a second run appends to the
// same file. The file holds whole lines only, the loss is said and counted,
// the first run ends with exit code 1, and the checker finds no fault.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Command;
using ltr::testing::Outcome;
using namespace std::chrono_literals;

// Runs in the namespace, in the test's folder; exit 77: no tmpfs to be had.
constexpr const char* kScript = R"(set -u
mkdir -p disk
mount -t tmpfs -o size=256k tmpfs disk || exit 77
head -c 253952 /dev/zero > disk/filler 2>/dev/null  # 8 KiB left
mkfifo in.fifo
run() { env -i PATH=/usr/bin:/bin TZ=UTC TRACKCONSOLE=none TRACKPACE=fast TRACKSTARTTIME=1100000000 \
          TRACKCOM1="edges:$1" TRACKEVENTS=disk/events.jsonl "$QUORVEX"; }
run in.fifo >out1.txt 2>err1.txt &
pid=$!
exec 3>in.fifo
cat first.edges >&3
n=0
until grep -q 'No space left on device' err1.txt; do  # the disk is full
  n=$((n + 1)); [ $n -ge 1000 ] && break; sleep 0.01
done
rm disk/filler
cat second.edges >&3
exec 3>&-
wait $pid; echo $? > rc1
run whole.edges >out2.txt 2>err2.txt; echo $? > rc2
cp disk/events.jsonl events.jsonl
)";

TEST(FullDisk, EventFileKeepsWholeLinesResumesAndSaysWhatWasLost) {
  ltr::testing::TempDir dir("full-disk");
  const std::string edges = ltr::testing::readFile(LTR_SOURCE_DIR "/samples/edges/regular.edges");
  const std::size_t half = edges.find('\n', edges.size() / 2) + 1;
  dir.write("whole.edges", edges);
  dir.write("first.edges", edges.substr(0, half));
  dir.write("second.edges", edges.substr(half));
  dir.write("full.sh", kScript);
  Command c;
  c.argv = {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", (dir / "full.sh").string()};
  c.env = {"PATH=/usr/bin:/bin", "QUORVEX=" LTR_BINARY_DIR "/quorvex"};
  c.cwd = dir.path();
  c.limit = 25s;
  const Outcome o = ltr::testing::run(c);
  if (o.exitCode == 77 || (o.exitCode != 0 && o.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no tmpfs of the test's own (user or mount namespaces not allowed here): " << o.err;
  ASSERT_EQ(o.exitCode, 0) << o.err;

  const std::string err = dir.read("err1.txt");
  EXPECT_EQ(dir.read("rc1"), "1\n") << err;  // events were lost
  EXPECT_NE(err.find("TRACKEVENTS=disk/events.jsonl: No space left on device; events are lost until it can be "
                     "written again"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("\ndisk/events.jsonl: No space left on device\n"), std::string::npos) << err;  // at the end
  std::smatch again, total;
  ASSERT_TRUE(std::regex_search(err, again, std::regex("events.jsonl: written again; ([0-9]+) events lost meanwhile")))
      << err;
  ASSERT_TRUE(std::regex_search(err, total, std::regex("events.jsonl: ([0-9]+) of ([0-9]+) events lost"))) << err;
  const int lost = std::stoi(total[1]), all = std::stoi(total[2]);
  EXPECT_EQ(std::stoi(again[1]), lost);  // one stretch without room
  EXPECT_GT(lost, 0);
  EXPECT_EQ(dir.read("rc2"), "0\n") << dir.read("err2.txt");

  // Whole lines: as many as the first run wrote, then the second run's.
  const std::string file = dir.read("events.jsonl");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.back(), '\n');
  int lines = 0;
  std::istringstream in(file);
  for (std::string l; std::getline(in, l);) ++lines;
  EXPECT_EQ(lines, (all - lost) + all);

  const Outcome probe = ltr::testing::run(ltr::testing::shell("/usr/bin/python3 -c 'import jsonschema' 2>&1"));
  if (probe.exitCode != 0) GTEST_SKIP() << "python3-jsonschema not installed (tools/setup.sh installs it)";
  Command check;
  check.argv = {"/usr/bin/python3", LTR_SOURCE_DIR "/tools/check_events.py", LTR_SOURCE_DIR "/docs/events.schema.json",
                (dir / "events.jsonl").string()};
  const Outcome checked = ltr::testing::run(check);
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out, std::to_string(lines) + " events, 0 faults, 2 runs, " + std::to_string(lost) + " lost\n")
      << checked.err;
}

}  // namespace
