// orvex-fuzz-seeds FOLDER: writes the seed corpora of the fuzz targets that
// take encoded data, each file made by the program's own encoders:
//   FOLDER/settings_round_trip/  settings files saved by AppSettings, plus the
//                                forms other editors give them (CR LF, BOM)
//   FOLDER/lan_block/, FOLDER/network_receiver/
//                                blocks built by BuildDataBlock: data blocks of
//                                every size, a bad CRC, a bad length, another
//                                command, stray bytes ahead of a block
//   FOLDER/number_text/          a decimals byte, then number text as
//                                ExtToStr writes it and as users type it
// The vertex file seeds come from orvex-vertex-sample (fuzz/make_corpus.sh).

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "comm/lan/lan_block.h"
#include "settings/app_settings.h"
#include "settings/number_text.h"

namespace {

namespace fs = std::filesystem;

// Creates the folder on demand and truncates any earlier seed of that name; a failed stream
// throws, which main turns into exit status 1.
void WriteSeed(const fs::path& folder, const std::string& name, const std::string& bytes) {
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again: "a\nb" with "\n" to "\r\n" becomes "a\r\nb", and the next search starts at 1
// + 2 = 3 and finds nothing.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Both AppSettings objects save to the same scratch file, which is read back after each save and
// removed after the second, so only the named seeds are left in the folder.
void SettingsSeeds(const fs::path& folder) {
  const fs::path scratch = folder / "scratch.ini";
  fs::create_directories(folder);
  AppSettings fresh(scratch.string(), ScreenSize{1280, 800});
  fresh.save();
  WriteSeed(folder, "fresh.ini", ReadAll(scratch));

  // Sets a stored record and non-default window, origin, units, port and manual ports, so this
  // seed exercises every field the round-trip target compares.
  AppSettings custom(scratch.string(), ScreenSize{1280, 800});
  custom.devPresent = true;
  custom.UserDevMode.dmOvercut = 40;
  custom.UserDevMode.Flags = DMF_SORTCLOSEST | DMF_ROTATE90 | DMF_MULTIPEN;
  custom.UserDevMode.spares[0] = 0xFF;
  custom.SetMainPosition({1200, 300, 953, 480});
  custom.SetOriginLocation(OlLl);
  custom.SetUnits(UMetric);
  custom.SetPrinterName("lan192.168.1.20");
  custom.manualports = {"lan192.168.1.20", "lan10.0.0.5"};
  custom.save();
  const std::string text = ReadAll(scratch);
  fs::remove(scratch);
  WriteSeed(folder, "custom.ini", text);
  WriteSeed(folder, "custom-crlf-bom.ini", "\xEF\xBB\xBF" + Replaced(text, "\n", "\r\n"));
  // Adds a comment line and unknown sections around the saved text, the last one without a final
  // newline.
  WriteSeed(folder, "custom-foreign.ini", "; kept\n[window2]\nLeft = 0x10\n\n" + text + "[other]\nx=1");
}

std::string BlockBytes(const CmdRecord& rec, int size) {
  return rectostr(rec, size);
}

// The lengths match the reference's capacity of each block size, which is the size minus 12 header
// bytes (80 gives 68, 256 gives 244, up to 4012 gives 4000). Length 67 is one byte below the
// smallest capacity and 0 is an empty block; the lambda numbers the files in the order they are
// written.
void BlockSeeds(const fs::path& folder) {
  int index = 0;
  auto name = [&index] { return "block-" + std::to_string(index++); };
  for (std::size_t len : {0, 5, 67, 68, 244, 500, 1000, 2000, 4000}) {
    const std::string payload(len, 'x');
    const LanBlockSize size = ChooseBlockSize(len);
    CmdRecord rec;
    BuildDataBlock(rec, size, static_cast<std::uint32_t>(len),
                   reinterpret_cast<const std::uint8_t*>(payload.data()), len);
    WriteSeed(folder, name(), BlockBytes(rec, size.size));
  }
  const std::string text = "IN;PU0,0;PD100,0;";
  const LanBlockSize small = ChooseBlockSize(text.size());
  CmdRecord rec;
  BuildDataBlock(rec, small, 7, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // None of these six bytes announces a block size in the reference, so the receiver target skips
  // them and finds the block right after them.
  WriteSeed(folder, name(), "\x01\x20junk" + BlockBytes(rec, small.size));  // stray bytes ahead

  // Only the stored CRC changes, by its lowest bit, so the reference gives BadCrc.
  CmdRecord badCrc = rec;
  badCrc.SetCrc(static_cast<std::uint16_t>(rec.crc() ^ 1));
  WriteSeed(folder, name(), BlockBytes(badCrc, small.size));

  // The CRC is recomputed over the changed length so that the CRC check passes and the reference,
  // which checks the CRC first, reaches BadLength.
  CmdRecord badLength = rec;
  badLength.SetLen(static_cast<std::uint16_t>(small.capacity() + 1));
  badLength.SetCrc(badLength.ComputeCrc(small.size));
  WriteSeed(folder, name(), BlockBytes(badLength, small.size));

  // A good block with a command other than data: the receiver must neither answer nor hand
  // anything on.
  CmdRecord otherCommand = rec;
  otherCommand.SetCmd(P32Erase);
  otherCommand.SetCrc(otherCommand.ComputeCrc(small.size));
  WriteSeed(folder, name(), BlockBytes(otherCommand, small.size));
  // Half the announced size, so no block is complete and no answer may come.
  WriteSeed(folder, name(), BlockBytes(rec, small.size / 2));  // cut short
}

// The first byte of each seed is the target's decimals byte, which it takes modulo 160; typed
// texts use 4.
void NumberSeeds(const fs::path& folder) {
  const std::vector<std::string> typed = {"12.5",
                                          "-0,25",
                                          "1.5e2",
                                          "3-",
                                          "abc",
                                          "1.5 ",
                                          "--2",
                                          "2,75",
                                          "1e",
                                          "1e-2147483648",
                                          "9223372036854775807",
                                          "0.00004",
                                          "25e-150",
                                          "1E400"};
  int index = 0;
  for (const std::string& t : typed)
    WriteSeed(folder, "typed-" + std::to_string(index++), std::string(1, '\4') + t);
  index = 0;
  // The index grows only on the raw seed, so the three seeds of one value share its number, and
  // the written form uses that index as its decimals. The raw seed's 10 bytes make a text of
  // exactly 10 bytes, which the target also reads as a long double.
  for (long double v : {1.23456L, -2.0L, 5e-11L, 1e200L, 120.0L, 202.5L, 1.5e20L, 0.1L, -1234567.891L}) {
    WriteSeed(folder, "written-" + std::to_string(index),
              std::string(1, static_cast<char>(index)) + ExtToStr(v, index));
    WriteSeed(folder, "general-" + std::to_string(index), std::string(1, '\2') + ExtToStr(v));
    std::string raw(10, '\0');
    std::memcpy(raw.data(), &v, 10);
    WriteSeed(folder, "raw-" + std::to_string(index++), std::string(1, '\6') + raw);
  }
}

}  // namespace

// Exits with 2 on a wrong argument count; lan_block and network_receiver receive identical block
// seeds.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orvex-fuzz-seeds FOLDER\n";
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    SettingsSeeds(folder / "settings_round_trip");
    BlockSeeds(folder / "lan_block");
    BlockSeeds(folder / "network_receiver");
    NumberSeeds(folder / "number_text");
  } catch (const std::exception& e) {
    std::cerr << "orvex-fuzz-seeds: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
