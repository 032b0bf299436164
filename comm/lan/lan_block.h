#pragma once
// The blocks of the network link to a cutter. Every block has one of six
// fixed sizes; its first byte (the size code) tells the size:
//
//   offset 0  3 bytes  magic: size code m, then m - 1, then m - 2
//   offset 3  1 byte   cmd (P32cmds)
//   offset 4  2 bytes  len: data bytes used (little-endian)
//   offset 6  2 bytes  crc: CRC-16/ARC of the whole block with this field 0
//   offset 8  4 bytes  addr: sequence number (little-endian)
//   offset 12 ...      len data bytes, then fill bytes up to the block size
//
// The peer answers each block with one ACK or NAK byte. This file holds the
// pure encoding and checking, with no sockets, so that both ends of the link
// (and the simulator) share it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// Block commands; only P32_Data is sent and only P32_Data is acknowledged.
enum P32cmds : std::uint8_t {
  P32None,
  P32Program,
  P32Erase,
  P32EraseUsb,
  P32ProgramUsb,
  P32WaitUsbStart,
  P32WaitUsbDone,
  P32Data,
  P32DataUsb,
  P32LastCmd,
};

inline constexpr std::uint8_t kLanAck = 0x06;
inline constexpr std::uint8_t kLanNak = 0x15;
inline constexpr std::uint8_t kLanBlank = 0x20;
// Bytes from this value up may start a block; lower bytes never do.
inline constexpr std::uint8_t kLanLowestMagic = 0xEE;
inline constexpr int kLanHeaderSize = 12;
inline constexpr int kLanMaxBlockSize = 4012;
inline constexpr int kLanMaxData = kLanMaxBlockSize - kLanHeaderSize;
// The in-memory block record is a little longer than the largest block.
inline constexpr int kCmdRecordSize = 4016;

// One of the six block sizes and the size code that announces it.
struct LanBlockSize {
  std::uint8_t code = 0;
  int size = 0;
  int Capacity() const { return size - kLanHeaderSize; }
};

inline constexpr std::array<LanBlockSize, 6> kLanBlockSizes{{
    {0xF0, 80},
    {0xF3, 256},
    {0xF6, 512},
    {0xF9, 1012},
    {0xFC, 2012},
    {0xFF, 4012},
}};

// The block for the next piece of a text with remaining bytes left: the
// smallest size whose capacity is more than remaining (so a text exactly as
// long as a capacity takes the next larger block), else the largest.
LanBlockSize ChooseBlockSize(std::size_t remaining);
// The block size a receiver reads from any byte by range (0xFD..0xFF 4012,
// 0xFA..0xFC 2012, ... 0xEE..0xF0 80); 0 below 0xEE.
int BlockSizeForMagic(std::uint8_t b);
// True for the six size codes, the only bytes a block may begin with.
bool IsBlockStartByte(std::uint8_t b);

// The in-memory block: the whole record as bytes with typed access to the
// header fields. Only the first block-size bytes are ever sent or received.
class CmdRecord {
 public:
  std::array<std::uint8_t, kCmdRecordSize> buffer{};

  std::uint8_t Magic(int i) const { return buffer[static_cast<std::size_t>(i)]; }
  // Writes m, m - 1, m - 2.
  void SetMagic(std::uint8_t m);
  std::uint8_t Cmd() const { return buffer[3]; }
  void SetCmd(std::uint8_t c) { buffer[3] = c; }
  std::uint16_t Len() const { return Get16(4); }
  void SetLen(std::uint16_t v) { Set16(4, v); }
  std::uint16_t Crc() const { return Get16(6); }
  void SetCrc(std::uint16_t v) { Set16(6, v); }
  std::uint32_t Addr() const;
  void SetAddr(std::uint32_t v);
  std::uint8_t* Bufferc() { return buffer.data() + kLanHeaderSize; }
  const std::uint8_t* Bufferc() const { return buffer.data() + kLanHeaderSize; }
  const char* Bytes() const { return reinterpret_cast<const char*>(buffer.data()); }

  // Byte k becomes (k + offset) mod 200 for k from 0 to 4012: the fill
  // pattern of unused block bytes (offset 2 outgoing, 1 incoming).
  void FillPattern(int offset);
  // The CRC-16 of the first size bytes, taking the crc field as 0.
  std::uint16_t ComputeCrc(int size) const;

 private:
  std::uint16_t Get16(std::size_t at) const {
    return static_cast<std::uint16_t>(buffer[at] | (buffer[at + 1] << 8));
  }
  void Set16(std::size_t at, std::uint16_t v) {
    buffer[at] = static_cast<std::uint8_t>(v & 0xFFu);
    buffer[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
};

// Fill-pattern offsets of outgoing and incoming block buffers.
inline constexpr int kOutgoingFill = 2;
inline constexpr int kIncomingFill = 1;

// Builds a complete P32_Data block in rec: fill pattern, magic, command,
// len, addr, the data and finally the CRC. len must fit the block's capacity.
void BuildDataBlock(CmdRecord& rec, const LanBlockSize& size, std::uint32_t addr, const std::uint8_t* data,
                    std::size_t len);

// What a receiver makes of a gathered block of size bytes.
enum class BlockCheck {
  BcGood,       // CRC matches and len fits the block
  BcBadCrc,     // CRC differs: answer NAK
  BcBadLength,  // CRC matches but len is more than the block holds: answer NAK
};
BlockCheck CheckBlock(const CmdRecord& rec, int size);

// The first n bytes of a block as 8-bit text (for traces).
std::string RecToStr(const CmdRecord& rec, int n);
