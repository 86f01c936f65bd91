// How every stage of a load waits for data that has not arrived yet: one test of what
// is there, and one pause, chosen by the load's observer.
#pragma once

#include <cstdint>

#include "foundation/component.h"
#include "foundation/stream.h"

namespace zevo {

// The pause of a load that observes nothing else.
inline constexpr uint32_t kDataPollMilliseconds = 10;

// stream.remaining(), except that a file which shrank below the read position raises
// CEOFException: its data will never come, while a remaining count of 0 means "not
// yet arrived".
uint32_t availableBytes(ByteStream& stream);

// Pauses a load that has nothing to read: through the observer's DataWait when it
// answers one, else by sleeping kDataPollMilliseconds. Negative: stop waiting.
HResult pauseForData(LoadObserver* observer);

// Until availableBytes(*stream) >= n: asks observer->queryContinue() (negative gives
// E_LOAD_ABORTED), then pauses (pauseForData; negative gives E_LOAD_ABORTED). S_OK once
// the bytes are there; a stream exception (a file that shrank, too) gives
// E_FILE_FAILURE.
HResult waitForBytes(ByteStream* stream, uint32_t n, LoadObserver* observer);

}  // namespace zevo
