// orvexprint cut --port: the bundled sample cut to the simulator over the
// network protocol arrives byte for byte as the file output of the same job;
// ports that never open, cutters that refuse a block and Ctrl+C end the
// command with a reason and a non-zero status.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "comm/sim_process.h"
#include "settings/log.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

// The child started by posix_spawn in the Ctrl+C test receives this process's environment through
// this pointer.
extern char** environ;

namespace {

// ORVEX_SAMPLES_DIR is a compile definition, so the sample is read from its location in the source
// tree and never copied.
const std::string kSample = std::string(ORVEX_SAMPLES_DIR) + "/sign.vtx";

class CliCutPort : public ::testing::Test {
 protected:
  // Clears both streams first, so each check sees only the output of this run. Then runs "cut" on
  // the sample with this fixture's settings file, adds the extra options after it, and returns the
  // exit status from RunCli.
  int Cut(Args more) {
    out_.str("");
    err_.str("");
    Args args{"cut", "--input", kSample, "--settings", settings_};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args, out_, err_);
  }
  // This is the file the simulator was told to write into with --output, so it holds exactly the
  // bytes that reached the simulator.
  std::string Received() const { return ReadWholeFile(received_); }

  TempDir dir_;
  LogOutput log_{dir_.Path().string(), "cli"};
  // Members are built in the order they are declared, so log_ already exists, inside dir_, when
  // logScope_ takes it.
  LogScope logScope_{log_};
  std::ostringstream out_, err_;
  // The settings path lies inside this test's own temp dir, so no run reads or changes settings
  // shared with anything else.
  std::string settings_ = dir_.File("settings.ini");
  std::string received_ = dir_.File("received.txt");
};

}  // namespace

TEST_F(CliCutPort, PortsThatNeverOpenEndTheCommandWithTheReason) {
  struct Case {
    std::string port;
    const char* reason;
  };
  // A path under /dev and a bare name, both absent, are expected to fail with the same system
  // reason.
  const Case cases[] = {
      {"/dev/orvex-no-such-device", "No such file or directory"},
      {"lpt-missing-in-this-folder", "No such file or directory"},
  };
  for (const Case& c : cases) {
    // The 5 s bound is far above the 0.3 s open time-out, so a command that ignores the time-out
    // fails this test.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Cut({"--port", c.port, "--open-timeout", "0.3"}), 1) << c.port;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.port;
    // The port name appears twice in the message, once as the destination and once as the port
    // that stayed closed.
    EXPECT_NE(err_.str().find("nothing was sent to port " + c.port + ": port " + c.port +
                              " did not open within 0.3 s"),
              std::string::npos)
        << err_.str();
    EXPECT_NE(err_.str().find(c.reason), std::string::npos) << err_.str();
  }
  // A refused connection fails after the link's attempts, long before a
  // generous open time-out.
  const auto start = std::chrono::steady_clock::now();
  // Nothing listens on port 1 of loopback. Ending in under 5 s with a 60 s time-out shows that the
  // refusal itself ends the command.
  EXPECT_EQ(Cut({"--port", "lan127.0.0.1:1", "--open-timeout", "60"}), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(err_.str().find("nothing was sent to port lan127.0.0.1:1: "), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("Connection refused"), std::string::npos) << err_.str();
}

TEST_F(CliCutPort, UsageErrors) {
  // Each case must exit with status 2: --port together with --output, an empty port, a time-out
  // that is not a number, a zero time-out, "File Output" without --output, a port number above
  // 65535, "lan" with no address, and a bare device name.
  const std::vector<Args> cases{
      {"--port", "none", "--output", dir_.File("out.txt")},
      {"--port", ""},
      {"--port", "none", "--open-timeout", "soon"},
      {"--port", "none", "--open-timeout", "0"},
      {"--port", "File Output"},
      // Port names that cannot work are refused before anything is built.
      {"--port", "lan127.0.0.1:99999"},
      {"--port", "lan"},
      {"--port", "cu.usbmodem1"},
  };
  // The failure message shows the first two arguments and standard error, so the failing case can
  // be told apart.
  for (const Args& args : cases) EXPECT_EQ(Cut(args), 2) << args[0] << " " << args[1] << " " << err_.str();
  // "File Output" is accepted once --output gives it a file.
  EXPECT_EQ(Cut({"--port", "File Output", "--output", dir_.File("out.txt")}), 0) << err_.str();
  // Port "none" succeeds with status 0, but standard error must say that the job went nowhere.
  EXPECT_EQ(Cut({"--port", "none"}), 0) << err_.str();
  EXPECT_NE(err_.str().find("nothing was sent to a cutter: port none drops the "), std::string::npos)
      << err_.str();
}

#ifdef ORVEX_SIM_PATH

// The sim is given port 0 and reports the real TCP port through TcpPort(). The "Lan" prefix is
// written with a capital here and must still be accepted, then echoed back as typed.
TEST_F(CliCutPort, TheSampleCutOverTheNetworkArrivesAsTheFileOutputOfTheSameJob) {
  SimProcess sim({"--port", "0", "--no-udp", "--output", received_});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  const std::string port = "Lan127.0.0.1:" + std::to_string(sim.TcpPort());
  ASSERT_EQ(Cut({"--port", port}), 0) << err_.str() << sim.AllLines();
  EXPECT_NE(out_.str().find("Preview size"), std::string::npos);
  // Progress in bytes the cutter acknowledged, reaching the whole, and one closing line.
  EXPECT_NE(err_.str().find("Send Message Progress 100% "), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find(" bytes to " + port + " in "), std::string::npos) << err_.str();

  // The same job written to a file is the reference. More than 5000 bytes shows it is a real job,
  // so equality with the received bytes is a meaningful check.
  const std::string file = dir_.File("file-output.txt");
  ASSERT_EQ(Cut({"--output", file}), 0) << err_.str();
  const std::string expected = ReadWholeFile(file);
  ASSERT_GT(expected.size(), 5000u);  // a cut job: no CR is added
  EXPECT_EQ(Received(), expected);
}

TEST_F(CliCutPort, ABlockTheCutterKeepsRefusingFailsTheCutNamingTheBlock) {
  // The simulator refuses block 0 ninety-nine times, so the cut must give up with status 1. The
  // message must name the block, and the received file must stay empty.
  SimProcess sim({"--port", "0", "--no-udp", "--output", received_, "--nak-block", "0", "--nak-times", "99"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  EXPECT_EQ(Cut({"--port", "lan127.0.0.1:" + std::to_string(sim.TcpPort())}), 1);
  EXPECT_NE(err_.str().find("did not reach port lan127.0.0.1:"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("block #0"), std::string::npos) << err_.str();
  EXPECT_EQ(Received(), "");
}

// The CLI runs as a separate process so that SIGINT reaches it and not the test runner. The
// --silent simulator never answers, so the send would otherwise hang.
TEST_F(CliCutPort, CtrlCCancelsASendTheCutterNeverAnswers) {
  SimProcess sim({"--port", "0", "--no-udp", "--silent"});
  ASSERT_TRUE(sim.WaitListening()) << sim.AllLines();
  const std::string errors = dir_.File("stderr.txt");
  std::vector<std::string> args{
      ORVEX_CLI_PATH, "cut",     "--input", kSample,
      "--settings",   settings_, "--port",  "lan127.0.0.1:" + std::to_string(sim.TcpPort())};
  // The argv pointers point into args, so args must stay alive and unchanged until posix_spawn
  // returns. The trailing nullptr ends the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error (fd 2) goes to a file that can be read after it exits. Standard
  // output (fd 1) is discarded.
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, ORVEX_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Interrupt once the job is on its way (the cutter saw a block).
  Eventually([&] { return sim.CountLines("unanswered") > 0; });
  ::kill(pid, SIGINT);
  int status = 0;
  pid_t ended = 0;
  // Polls with WNOHANG up to 1000 times, 10 ms apart, so the child gets about 10 s to exit after
  // SIGINT.
  for (int i = 0; i < 1000 && ended == 0; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child still running is killed and reaped before the test fails, so no process outlives the
  // test.
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the cut did not end after Ctrl+C";
  }
  // Exiting through a signal instead of a normal exit fails here. The command must handle Ctrl+C
  // and return status 1.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadWholeFile(errors).find("orvexprint cut: canceled; the job did not reach port"),
            std::string::npos)
      << ReadWholeFile(errors);
}

#endif
