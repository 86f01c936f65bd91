/*
 * Lets a load wait for stream data by alternating a continue query, a byte count and a short
 * pause, and turns stream exceptions into result codes.
 */
#include "imagefile/data_wait.h"

#include "foundation/exceptions.h"
#include "foundation/result_codes.h"
#include "platform/win32.h"

namespace zevo {

uint32_t availableBytes(ByteStream& stream) {
  const uint32_t remaining = stream.remaining();
  if (remaining == 0 && stream.position() > stream.size()) throw CEOFException();
  return remaining;
}

HResult pauseForData(LoadObserver* observer) {
  ComHolder<DataWait> wait;
  if (observer != nullptr && observer->QueryInterface(DataWait::iid, wait.out()) >= 0 && wait)
    return wait->waitForData();
  Sleep(kDataPollMilliseconds);
  return S_OK;
}

HResult waitForBytes(ByteStream* stream, uint32_t n, LoadObserver* observer) {
  try {
    const ComHolder<ByteStream> heldStream(stream);
    const ComHolder<LoadObserver> heldObserver(observer);
    for (;;) {
      // Asked before the byte count, so a stop wins even when the data is already there.
      if (heldObserver->queryContinue() < 0) return E_LOAD_ABORTED;
      if (availableBytes(*heldStream) >= n) return S_OK;
      // The pause only gives time; the loop counts the bytes again afterwards.
      if (pauseForData(observer) < 0) return E_LOAD_ABORTED;
    }
  } catch (const CFileException&) {
    return E_FILE_FAILURE;
  } catch (const CComError& e) {
    return e.code;
  }
}

}  // namespace zevo
