/*
 * Parses the simulator's command line into SimOptions. Each "--name=VALUE" argument is first split
 * into two, and then one pass matches each switch, takes its value from the next argument, checks
 * the range and stores the value. Parsing stops at the first problem and leaves a message in
 * error. A switch given twice keeps its last value. JobGapMs resolves the job-gap default by mode,
 * and kSimHelpText is what --help prints.
 */
#include "sim_options.h"

#include <limits>

#include "comm/lan/lan_address.h"

const char* const kSimHelpText =
    "orvex-cutter-sim: a stand-in cutter for OrvexPrint.\n"
    "\n"
    "Network mode (default) speaks the cutter's side of the block protocol over\n"
    "TCP (CRC check, ACK/NAK, duplicate blocks) and answers the discovery query\n"
    "\"KOVA GET\" over UDP. Serial mode records what arrives on a pseudo-terminal.\n"
    "Received command data is written to --output. The first line on standard\n"
    "output names what it listens on, e.g.\n"
    "  listening tcp 127.0.0.1:40123 udp 127.0.0.1:40124 reply 127.0.0.1:40125\n"
    "  listening serial /dev/pts/7\n"
    "and every later line reports one event (connect, block, duplicate, nak, ...).\n"
    "It runs until killed, or with --exit-after-job until a job has arrived.\n"
    "\n"
    "Options:\n"
    "  --bind ADDRESS     IPv4 address to listen on (default 127.0.0.1)\n"
    "  --port N           TCP port of the block protocol (default 23; 0 picks a free one)\n"
    "  --udp-port N       UDP port answering the discovery query (default 32000; 0 picks)\n"
    "  --reply-port N     UDP port the replies are sent from (default 32001; 0 picks)\n"
    "  --no-udp           no discovery responder\n"
    "  --reply TEXT       discovery reply (default \"KOVA orvex-cutter-sim\"; at most 512 bytes)\n"
    "  --file-notice      also send the \"KOVA FILE\" notice after each reply\n"
    "  --output FILE      write the received command stream to FILE (replaced)\n"
    "  --nak-block N      answer block number N with NAK ...\n"
    "  --nak-times K      ... K times before accepting it (default 1)\n"
    "  --silent           never answer a block\n"
    "  --drop-after N     close the connection once, after accepting N blocks\n"
    "  --send-block TEXT  send a data block carrying TEXT to each client that connects\n"
    "  --send-times K     send that block K times with the same sequence number (default 1)\n"
    "  --ack-delay MS     wait MS milliseconds before acknowledging each data block\n"
    "  --exit-after-job   exit when a client that sent data has disconnected and no\n"
    "                     other connects within the job gap (serial: when nothing more\n"
    "                     arrived for the job gap)\n"
    "  --job-gap MS       the job gap in milliseconds (default 1500; serial 5000, longer\n"
    "                     than the 3 s pause a paced serial job makes after each chunk)\n"
    "  --serial           pseudo-terminal mode: print its path, record to --output\n"
    "  --consume-rate N   serial: the cutter takes N bytes per second out of its buffer\n"
    "                     (default: as fast as they come)\n"
    "  --line-rate N      serial, with a slow cutter: the line carries N bytes per second\n"
    "                     (default 3840, 38400 bit/s)\n"
    "  --buffer N         serial: its buffer holds N bytes; more are lost (counted as overflow)\n"
    "  --xonxoff HIGH,LOW serial: send XOFF when the buffer holds HIGH bytes, XON at LOW;\n"
    "                     bytes arriving after the XOFF had time to act are counted\n"
    "  --rtscts HIGH,LOW  serial: drop CTS between the same marks\n"
    "                     A stop holds the line only where the sender's line settings\n"
    "                     honour it (IXON, CRTSCTS), as on a real line\n"
    "                     With any of these the simulator reports every second and at the\n"
    "                     end a line \"serial summary received N bytes, ..., after XOFF N,\n"
    "                     overflow N, ...\"\n"
    "  --help             this text\n"
    "Every option also takes the form --name=VALUE.\n"
    "\n"
    "It only ever answers the address that connected to it or queried it.\n";

namespace {

bool ParseInteger(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  value = std::stoll(text);
  return value >= low && value <= high;
}

}  // namespace

int JobGapMs(const SimOptions& options) {
  // -1 means unset, and 0 is a valid explicit gap because --job-gap accepts it; with --serial and
  // no --job-gap this returns 5000.
  if (options.jobGapMs >= 0) return options.jobGapMs;
  return options.serial ? kSerialJobGapMs : kNetworkJobGapMs;
}

bool ParseSimOptions(const std::vector<std::string>& argsIn, SimOptions& options, std::string& error) {
  std::vector<std::string> args;
  for (const std::string& a : argsIn) {
    // Only the first '=' splits, so "--reply=a=b" gives the value "a=b"; an argument not starting
    // with "--" keeps its '=' untouched, as a value given after a separate switch should.
    const std::size_t eq = a.find('=');
    if (a.starts_with("--") && eq != std::string::npos) {
      args.push_back(a.substr(0, eq));
      args.push_back(a.substr(eq + 1));
    } else {
      args.push_back(a);
    }
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // value moves i onto the consumed argument so the loop carries on after it; a value that
    // itself starts with "--" is taken as it stands.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    // number reports a missing value as well as a non-numeric or out-of-range one, naming the
    // switch and the allowed range.
    auto number = [&](std::int64_t low, std::int64_t high, std::int64_t& out) {
      std::string text;
      if (!value(text)) return false;
      if (!ParseInteger(text, low, high, out)) {
        error = a + " needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                ", not \"" + text + "\"";
        return false;
      }
      return true;
    };
    std::int64_t n = 0;
    // big caps counts, rates and times at the int32 maximum, so the narrowing casts to int below
    // keep their value.
    const std::int64_t big = std::numeric_limits<std::int32_t>::max();
    // Help only sets a flag, so the later arguments are still checked, and an error among them is
    // reported instead of the help text.
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--bind") {
      if (!value(options.bind)) return false;
      if (!IsDottedIPv4(options.bind)) {
        error = "--bind needs a dotted IPv4 address, not \"" + options.bind + "\"";
        return false;
      }
    } else if (a == "--port") {
      if (!number(0, 65535, n)) return false;
      options.tcpPort = static_cast<int>(n);
    } else if (a == "--udp-port") {
      if (!number(0, 65535, n)) return false;
      options.udpPort = static_cast<int>(n);
    } else if (a == "--reply-port") {
      if (!number(0, 65535, n)) return false;
      options.replyPort = static_cast<int>(n);
    } else if (a == "--no-udp") {
      options.udp = false;
    } else if (a == "--reply") {
      if (!value(options.reply)) return false;
      // Empty text is refused as well as text over 512 bytes.
      if (options.reply.empty() || options.reply.size() > 512) {
        error = "--reply needs a text of 1 to 512 bytes";
        return false;
      }
    } else if (a == "--file-notice") {
      options.fileNotice = true;
    } else if (a == "--output") {
      if (!value(options.output)) return false;
    } else if (a == "--nak-block") {
      // Block numbers cover the whole uint32 range; -1 stays as the unset value when the switch is
      // absent.
      if (!number(0, std::numeric_limits<std::uint32_t>::max(), options.nakBlock)) return false;
    } else if (a == "--nak-times") {
      if (!number(1, big, n)) return false;
      options.nakTimes = static_cast<int>(n);
    } else if (a == "--silent") {
      options.silent = true;
    } else if (a == "--drop-after") {
      if (!number(1, big, options.dropAfter)) return false;
    } else if (a == "--send-block") {
      if (!value(options.sendText)) return false;
      if (options.sendText.size() > 4000) {
        error = "--send-block carries at most 4000 bytes";
        return false;
      }
      // sendBlock is set only after the length check, and an empty text is accepted, so a block
      // with no text can still be sent.
      options.sendBlock = true;
    } else if (a == "--send-times") {
      if (!number(1, 1000, n)) return false;
      options.sendTimes = static_cast<int>(n);
    } else if (a == "--exit-after-job") {
      options.exitAfterJob = true;
    } else if (a == "--job-gap") {
      if (!number(0, big, n)) return false;
      options.jobGapMs = static_cast<int>(n);
    } else if (a == "--ack-delay") {
      if (!number(0, 600000, n)) return false;
      options.ackDelayMs = static_cast<int>(n);
    } else if (a == "--serial") {
      options.serial = true;
    } else if (a == "--line-rate") {
      if (!number(1, big, options.slow.lineRate)) return false;
    } else if (a == "--consume-rate") {
      if (!number(1, big, options.slow.consumeRate)) return false;
    } else if (a == "--buffer") {
      if (!number(1, big, options.slow.buffer)) return false;
    } else if (a == "--xonxoff" || a == "--rtscts") {
      // For example, "800,200" gives high 800 and low 200, while "200,800", "800" or "800,200,1"
      // is refused; low may be 0 but high must be at least 1. Either switch replaces the handshake
      // chosen by an earlier one.
      std::string marks;
      if (!value(marks)) return false;
      const std::size_t comma = marks.find(',');
      std::int64_t high = 0, low = 0;
      if (comma == std::string::npos || !ParseInteger(marks.substr(0, comma), 1, big, high) ||
          !ParseInteger(marks.substr(comma + 1), 0, big, low) || low >= high) {
        error = a + " needs HIGH,LOW with LOW below HIGH, not \"" + marks + "\"";
        return false;
      }
      options.slow.handshake = a == "--xonxoff" ? SimHandshake::ShXonXoff : SimHandshake::ShRtsCts;
      options.slow.high = high;
      options.slow.low = low;
    } else {
      error = "unknown option \"" + a + "\" (see --help)";
      return false;
    }
  }
  // Checked after the loop so that --buffer and the marks may come in any order; --buffer 1000
  // with --xonxoff 1200,100 fails, a high mark equal to the buffer passes, and without --buffer
  // any high mark is accepted.
  if (options.slow.buffer > 0 && options.slow.high > options.slow.buffer) {
    error = "the high mark lies beyond the buffer";
    return false;
  }
  return true;
}
