/*
 * PortNameProblem returns an empty string for every accepted port form. For each rejected name it
 * returns a message holding the listed fragment, such as the upper port limit when a lan port is 0
 * or 99999.
 */
#include <gtest/gtest.h>

#include "app/port_choice.h"

TEST(PortName, EveryFormACutGoesToIsAcceptedAndTheRestSaysWhy) {
  for (const char* good : {"/dev/cu.usbmodem1", "/dev/pts/3", "lan192.168.1.20", "Lan127.0.0.1:2323",
                           "LANcutter.local", "lpt/tmp/job.txt", "none", "File Output"})
    EXPECT_EQ(PortNameProblem(good), "") << good;
  const struct {
    const char* name;
    const char* says;
  } bad[] = {
      {"lan127.0.0.1:99999", "65535"},
      {"lan127.0.0.1:0", "65535"},
      {"lan", "lan"},
      {"lpt", "no file"},
      {"", "empty"},
      {"cu.usbmodem1", "/dev/"},
      {"/dev/", "/dev/"},
      {"file output", "not a port name"},
  };
  // Only a fragment of each message is checked, so a test failure prints the full problem text.
  for (const auto& b : bad) {
    const std::string problem = PortNameProblem(b.name);
    EXPECT_NE(problem.find(b.says), std::string::npos) << b.name << ": " << problem;
  }
}
