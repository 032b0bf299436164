// Block encoding and decoding of the network link on arbitrary bytes:
// - a gathered block gets the reference verdict (CRC-16/ARC, length);
// - any payload built into a data block checks good and decodes to itself.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "comm/lan/lan_block.h"
#include "fuzz_input_file.h"
#include "lan_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;

  // Decoding: the input is a block as far as its first byte announces one.
  const int announced = BlockSizeForMagic(data[0]);
  if (IsBlockStartByte(data[0]) != (ReferenceBlockSize(data[0]) != 0)) FuzzFailure("start byte rule differs");
  if (ReferenceBlockSize(data[0]) != 0 && announced != ReferenceBlockSize(data[0]))
    FuzzFailure("block size differs");
  if (announced > 0 && size >= static_cast<std::size_t>(announced)) {
    CmdRecord rec;
    std::memcpy(rec.buffer.data(), data, static_cast<std::size_t>(announced));
    const BlockCheck check = CheckBlock(rec, announced);
    const ReferenceVerdict expected = ReferenceCheck(data, static_cast<std::size_t>(announced));
    const bool same = (check == BlockCheck::BcGood && expected == ReferenceVerdict::Good) ||
                      (check == BlockCheck::BcBadCrc && expected == ReferenceVerdict::BadCrc) ||
                      (check == BlockCheck::BcBadLength && expected == ReferenceVerdict::BadLength);
    if (!same) FuzzFailure("block verdict differs from the reference");
    if (RecToStr(rec, announced) !=
        std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(announced)))
      FuzzFailure("RecToStr differs from the block bytes");
  }

  // Encoding: the input (after 4 bytes of sequence number) is the payload.
  std::uint32_t addr = 0;
  std::memcpy(&addr, data, std::min<std::size_t>(size, 4));
  const std::uint8_t* payload = data + std::min<std::size_t>(size, 4);
  const std::size_t payloadSize = size - std::min<std::size_t>(size, 4);
  const LanBlockSize blockSize = ChooseBlockSize(payloadSize);
  if (ReferenceBlockSize(blockSize.code) != blockSize.size)
    FuzzFailure("chosen block size has the wrong code");
  CmdRecord built;
  BuildDataBlock(built, blockSize, addr, payload, payloadSize);
  const std::size_t used = std::min(payloadSize, static_cast<std::size_t>(blockSize.Capacity()));
  if (ReferenceCheck(built.buffer.data(), static_cast<std::size_t>(blockSize.size)) != ReferenceVerdict::Good)
    FuzzFailure("a built block does not check good");
  if (built.Magic(0) != blockSize.code || built.Magic(1) != blockSize.code - 1 ||
      built.Magic(2) != blockSize.code - 2 || built.Cmd() != P32Data || built.Len() != used ||
      built.Addr() != addr || std::memcmp(built.Bufferc(), payload, used) != 0)
    FuzzFailure("a built block does not decode to its payload");
  return 0;
}
