// CRC-32 of gzip and zip (zlib's crc32), folded with carry-less multiplies
// on processors that have them: several times faster than the table-driven
// loop, which matters when the CRC is the largest cost of reading a file.
#ifndef KORVEX_CRC_H
#define KORVEX_CRC_H

#include <cstddef>

// crc: the CRC of what came before (0 to start), as zlib's crc32 takes it.
unsigned crc32update(unsigned crc, const unsigned char *buf, size_t len);

#endif
