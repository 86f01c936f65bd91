/*
 * Checks the reference-counted component base, its smart pointer, the result codes, the recursive
 * lock and the out-of-memory handler. Most of the component tests create a TwoFaced on the heap
 * with a count of zero, take references by hand or through ComHolder, and watch a local counter
 * that its destructor increments. Interface queries go through queryChain, which tries the
 * component's own ids before passing on to the base. The counter must outlive the object, so it is
 * declared first in each test.
 */
#include "foundation/component.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zevo {
namespace {

struct Alpha : IUnknown {
  static constexpr InterfaceId iid = InterfaceId::own(0x7F01);
  virtual int alpha() = 0;
};
// TwoFaced does not implement this one, which makes it the interface to ask for when a query must
// fail.
struct Gamma : IUnknown {
  static constexpr InterfaceId iid = InterfaceId::own(0x7F03);
};
struct Beta : IUnknown {
  static constexpr InterfaceId iid = InterfaceId::own(0x7F02);
  virtual int beta() = 0;
};

// A component with two interfaces that counts its destructions.
class TwoFaced final : public ComponentBase, public Alpha, public Beta {
 public:
  ZEVO_COMPONENT_UNKNOWN
  explicit TwoFaced(int* destroyed, bool touchSelfInDestructor = false)
      : destroyed_(destroyed), touchSelf_(touchSelfInDestructor) {}
  int alpha() override { return 1; }
  int beta() override { return 2; }

 protected:
  // Protected, so that tests can't delete the object or put it on the stack: it dies through
  // Release.
  ~TwoFaced() override {
    if (touchSelf_) {
      // Takes and drops a reference to the dying object.
      ComHolder<Alpha> self(static_cast<Alpha*>(this));
    }
    // Comes after the self-reference has been dropped, so a destruction started again from inside
    // would be counted twice.
    ++*destroyed_;
  }
  // The cast must come before the pointer becomes void*, since Alpha and Beta sit at different
  // addresses within the object. Handing out this uncast would give callers the wrong one.
  HResult queryChain(const InterfaceId& id, void** out) override {
    if (id == Alpha::iid) return handOut(static_cast<Alpha*>(this), out);
    if (id == Beta::iid) return handOut(static_cast<Beta*>(this), out);
    return ComponentBase::queryChain(id, out);
  }

 private:
  // Borrowed from the test, never freed here.
  int* destroyed_;
  bool touchSelf_;
};

TEST(InterfaceId, UnknownHasTheStandardValue) {
  const uint8_t expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  EXPECT_EQ(0, std::memcmp(IUnknown::iid.bytes, expected, 16));
}

TEST(InterfaceId, ComparesEveryByte) {
  for (int k = 0; k < 16; ++k) {
    InterfaceId changed = Alpha::iid;
    // Flips a single bit, so a comparison that skips byte k would call the two ids equal.
    changed.bytes[k] ^= 1;
    EXPECT_NE(changed, Alpha::iid) << "byte " << k;
  }
}

TEST(ResultCodes, HaveTheirValues) {
  struct Case {
    HResult code;
    uint32_t value;
  } cases[] = {{S_OK, 0}, {S_LOAD_COMPLETE, 0x07000000u}, {E_FILE_FAILURE, 0x80000080u},
               {E_BAD_CHECKSUM, 0x80000081u}, {E_LOAD_ABORTED, 0x80000083u}, {E_UNSUPPORTED_FILE, 0x80000084u},
               {E_POINTER, 0x80004003u}, {E_NOINTERFACE, 0x80004002u}, {E_FAIL, 0x80004005u},
               {E_NOTIMPL, 0x80004001u}, {E_UNEXPECTED, 0x8000FFFFu}, {E_OUTOFMEMORY, 0x8007000Eu},
               {E_INVALIDARG, 0x80070057u}};
  // HResult is signed and failures have the top bit set, so the comparison is made on the unsigned
  // pattern.
  for (const Case& c : cases) EXPECT_EQ(static_cast<uint32_t>(c.code), c.value);
  EXPECT_EQ(resultName(E_BAD_CHECKSUM), "E_BAD_CHECKSUM");
  EXPECT_EQ(resultMessage(E_BAD_CHECKSUM), "header checksum does not match");
  EXPECT_EQ(resultHex(E_BAD_CHECKSUM), "0x80000081");
  // A code without a text of its own falls back to its hexadecimal value.
  EXPECT_EQ(resultMessage(static_cast<HResult>(0x80001234u)), "error 0x80001234");
}

TEST(ComponentBase, QueryWithNullOutChangesNoCount) {
  int destroyed = 0;
  auto* object = new TwoFaced(&destroyed);
  EXPECT_EQ(object->AddRef(), 1u);
  EXPECT_EQ(static_cast<Alpha*>(object)->QueryInterface(Beta::iid, nullptr), E_POINTER);
  // Reaching zero here proves that the refused query took no reference.
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(ComponentBase, UnknownIdClearsOut) {
  int destroyed = 0;
  ComHolder<Alpha> alpha(new TwoFaced(&destroyed));
  // A stale value that is never dereferenced; the failed query has to overwrite it with null.
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(alpha->QueryInterface(InterfaceId::own(0x7F7F), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

// Component identity is decided by comparing IUnknown pointers, so every interface must lead to
// the same one even though the Alpha and Beta pointers differ.
TEST(ComponentBase, UnknownIsTheSameFromEveryInterface) {
  int destroyed = 0;
  auto* object = new TwoFaced(&destroyed);
  ComHolder<Alpha> alpha(object);
  ComHolder<Beta> beta = queryOrThrow<Beta>(alpha.get());
  ComHolder<IUnknown> fromAlpha = queryOrThrow<IUnknown>(alpha.get());
  ComHolder<IUnknown> fromBeta = queryOrThrow<IUnknown>(beta.get());
  EXPECT_EQ(fromAlpha.get(), fromBeta.get());
  EXPECT_EQ(beta->beta(), 2);
  EXPECT_NE(static_cast<void*>(alpha.get()), static_cast<void*>(beta.get()));
}

TEST(ComponentBase, CountsAsSpecified) {
  int destroyed = 0;
  auto* object = new TwoFaced(&destroyed);
  EXPECT_EQ(object->AddRef(), 1u);
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->AddRef(), 3u);
  EXPECT_EQ(object->Release(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

// During destruction the count rises to one and falls back to zero. That second zero must not
// start another destruction.
TEST(ComponentBase, DestructorTouchingItselfDestroysOnce) {
  int destroyed = 0;
  auto* object = new TwoFaced(&destroyed, true);
  object->AddRef();
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(ComponentBase, CountingIsAtomic) {
  int destroyed = 0;
  auto* object = new TwoFaced(&destroyed);
  // This reference keeps the count above zero while the threads run. After 80,000 balanced pairs,
  // the last Release returns zero only if no update was lost.
  object->AddRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([object] {
      for (int i = 0; i < 10000; ++i) {
        object->AddRef();
        object->Release();
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
}

TEST(ComHolder, SelfAssignmentOfOnlyReferenceKeepsObject) {
  int destroyed = 0;
  ComHolder<Alpha> holder(new TwoFaced(&destroyed));
  // Assigns the raw pointer the holder already owns. Releasing the old reference before taking the
  // new one would destroy the object in between.
  holder = holder.get();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(holder->alpha(), 1);
  holder.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(ComHolder, EmptyAccessRaisesPointerError) {
  ComHolder<Alpha> empty;
  try {
    empty->alpha();
    FAIL() << "no exception";
  } catch (const CComError& error) {
    EXPECT_EQ(error.code, E_POINTER);
  }
}

TEST(QueryOrThrow, NullGivesEmptyHolderAndFailureRaises) {
  // A null source is not an error: it gives an empty holder, while a refused interface raises.
  EXPECT_FALSE(queryOrThrow<Alpha>(static_cast<IUnknown*>(nullptr)));
  int destroyed = 0;
  ComHolder<Alpha> alpha(new TwoFaced(&destroyed));
  try {
    queryOrThrow<Gamma>(alpha.get());
    FAIL() << "no exception";
  } catch (const CComError& error) {
    EXPECT_EQ(error.code, E_NOINTERFACE);
  }
}

TEST(CriticalSectionLock, IsRecursiveForItsOwnerAndExcludesOthers) {
  CriticalSectionLock lock;
  int shared = 0;
  {
    LockGuard outer(lock);
    LockGuard inner(lock);  // would deadlock if not recursive
    std::thread other([&] {
      LockGuard guard(lock);
      shared = 2;
    });
    // Gives the other thread time to reach the lock. If the lock let it through now, its 2 would
    // be overwritten by the 1 below and the final check would fail.
    Sleep(20);
    shared = 1;  // the other thread is still waiting for the lock
    EXPECT_EQ(shared, 1);
    // Leaving both guards lets it in.
    other.detach();
  }
  // The detached thread can't be joined, so its write is polled for, up to about one second (200
  // times 5 ms).
  for (int i = 0; i < 200 && shared != 2; ++i) Sleep(5);
  EXPECT_EQ(shared, 2);
}

TEST(AllocationFailure, RaisesMemoryException) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator reports huge allocations itself";
#endif
  installAllocationFailureHandler();
  // Half the address range can't be allocated. Volatile keeps the compiler from working out the
  // size in advance or dropping the allocation.
  volatile size_t huge = static_cast<size_t>(-1) / 2;
  char* volatile kept = nullptr;
  EXPECT_THROW(kept = new char[huge], CMemoryException);
  delete[] kept;
}

}  // namespace
}  // namespace zevo
