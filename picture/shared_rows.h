// Rows of a picture made by a few threads at once: each thread takes the next row not
// yet taken, so that uneven rows still share out evenly. The calling thread is one of
// them and alone asks `keepGoing` (between its rows); once that answers false no row
// is begun any more and the result is incomplete (the caller discards it).
#pragma once

#include <cstdint>
#include <functional>

namespace zevo {

// The most threads one picture uses: it shares the machine with the viewer's own.
inline constexpr unsigned kPictureThreads = 4;
// Fewer rows than this a thread are made without one: starting it costs more.
inline constexpr int32_t kRowsPerThread = 32;

// Calls `makeRow` once for each row 0 .. rows - 1, on up to kPictureThreads threads
// (one for each kRowsPerThread rows; a "row" that makes a band of `rowsEach` picture
// rows counts as that many).
// False when `keepGoing` stopped it.
bool makeRowsShared(int32_t rows, const std::function<void(int32_t)>& makeRow,
                    const std::function<bool()>& keepGoing = {}, int32_t rowsEach = 1);

}  // namespace zevo
