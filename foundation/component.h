// The component model: reference-counted objects that expose interfaces named by
// 16-byte identifiers, and the holders and locks through which components use each
// other.
//
// An interface is an abstract struct deriving from IUnknown, with a static `iid`.
// A component derives from ComponentBase (which carries the count and answers
// IUnknown) and from the interfaces it implements. The pattern:
//
//   class FileStream final : public ComponentBase, public ByteStream, public FileOpen {
//    public:
//     ZEVO_COMPONENT_UNKNOWN
//    protected:
//     HResult queryChain(const InterfaceId& id, void** out) override {
//       if (id == ByteStream::iid) return handOut(static_cast<ByteStream*>(this), out);
//       if (id == FileOpen::iid) return handOut(static_cast<FileOpen*>(this), out);
//       return ComponentBase::queryChain(id, out);
//     }
//   };
//
// Each class in a chain answers its own ids in order and passes the rest to its base
// class; the chain ends at ComponentBase, which answers only IUnknown. Every interface
// sub-object's QueryInterface, AddRef and Release lead to the one component-wide
// implementation, so the answer does not depend on the interface a caller starts from.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "foundation/exceptions.h"
#include "foundation/result_codes.h"
#include "platform/win32.h"

namespace zevo {

// 16 bytes in the globally-unique-identifier layout; compared bytewise.
struct InterfaceId {
  uint8_t bytes[16];

  // Builds an id from its usual written parts (32, 16 and 16 bits, then 8 bytes),
  // stored little-endian as the GUID layout is in memory.
  static constexpr InterfaceId make(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t b0, uint8_t b1,
                                    uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6,
                                    uint8_t b7) {
    return InterfaceId{{static_cast<uint8_t>(d1), static_cast<uint8_t>(d1 >> 8), static_cast<uint8_t>(d1 >> 16),
                        static_cast<uint8_t>(d1 >> 24), static_cast<uint8_t>(d2), static_cast<uint8_t>(d2 >> 8),
                        static_cast<uint8_t>(d3), static_cast<uint8_t>(d3 >> 8), b0, b1, b2, b3, b4, b5, b6, b7}};
  }
  // The system's own ids: a fixed prefix and a small number per interface, so ids are
  // distinct by construction. Numbers are assigned in foundation/interface_ids.h.
  static constexpr InterfaceId own(uint16_t number) {
    return make(0x2E7A0000u | number, 0x5A56, 0x4F00, 0x9E, 0x1C, 0x5A, 0x45, 0x56, 0x4F, 0x00, 0x01);
  }
};

inline bool operator==(const InterfaceId& a, const InterfaceId& b) {
  return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}
inline bool operator!=(const InterfaceId& a, const InterfaceId& b) { return !(a == b); }

// The base interface. Its id is the standard one, 00000000-0000-0000-C000-000000000046.
struct IUnknown {
  static constexpr InterfaceId iid =
      InterfaceId::make(0x00000000u, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

  // null `out`: E_POINTER, nothing else happens. A known id: the matching sub-object
  // in `out`, AddRef'd, S_OK. Otherwise `out` = null and E_NOINTERFACE.
  virtual HResult QueryInterface(const InterfaceId& id, void** out) = 0;
  // Returns the new count, never less than 1.
  virtual ULONG AddRef() = 0;
  // Returns 0 when the object was destroyed; otherwise the count, never less than 1.
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

// The last base of every component: the reference count and the end of the
// identity chain. Created with count 0; destroyed by the Release that reaches 0.
class ComponentBase : public IUnknown {
 public:
  ComponentBase();
  ComponentBase(const ComponentBase&) = delete;
  ComponentBase& operator=(const ComponentBase&) = delete;

  HResult QueryInterface(const InterfaceId& id, void** out) override;
  ULONG AddRef() override;
  // Destruction guard: at 0 the count is first set back to 1, so references taken
  // and dropped during destruction never reach 0 a second time.
  ULONG Release() override;

 protected:
  virtual ~ComponentBase();
  // Answers `id` (out is never null here); classes override it, answer their own ids
  // in order and pass the rest to their base class.
  virtual HResult queryChain(const InterfaceId& id, void** out);
  // The hand-out routine: store, AddRef, S_OK.
  static HResult handOut(IUnknown* subObject, void** out);

 private:
  LONG volatile referenceCount_ = 0;
};

// Put in the public part of a component that derives from ComponentBase and further
// interfaces: makes every interface's IUnknown operations the component's own.
#define ZEVO_COMPONENT_UNKNOWN                                                                  \
  ::zevo::HResult QueryInterface(const ::zevo::InterfaceId& id, void** out) override {          \
    return ::zevo::ComponentBase::QueryInterface(id, out);                                     \
  }                                                                                             \
  ULONG AddRef() override { return ::zevo::ComponentBase::AddRef(); }                           \
  ULONG Release() override { return ::zevo::ComponentBase::Release(); }

// A recursive lock around one operating-system critical section.
class CriticalSectionLock {
 public:
  CriticalSectionLock();
  virtual ~CriticalSectionLock();
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
  virtual void enter();
  virtual void leave();

 private:
  CRITICAL_SECTION section_;
};

// Enters a lock for its lifetime.
class LockGuard {
 public:
  explicit LockGuard(CriticalSectionLock& lock) : lock_(lock) { lock_.enter(); }
  ~LockGuard() { lock_.leave(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  CriticalSectionLock& lock_;
};

// Holds one interface pointer and one reference on it. Not synchronised: one thread
// owns a holder at a time, or its owner's lock guards it.
template <class T>
class ComHolder {
 public:
  ComHolder() = default;
  ComHolder(T* p) { assign(p); }  // NOLINT: implicit, like a pointer
  ComHolder(const ComHolder& other) { assign(other.p_); }
  ComHolder(ComHolder&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~ComHolder() {
    if (p_ != nullptr) p_->Release();
  }
  // assign() takes the new reference before it releases the old one (self-assignment
  // keeps the object).
  // cppcheck-suppress operatorEqVarError
  ComHolder& operator=(const ComHolder& other) {  // NOLINT(bugprone-unhandled-self-assignment)
    assign(other.p_);
    return *this;
  }
  ComHolder& operator=(ComHolder&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(p_, std::exchange(other.p_, nullptr));
      if (old != nullptr) old->Release();
    }
    return *this;
  }
  ComHolder& operator=(T* p) {
    assign(p);
    return *this;
  }

  // AddRef the new pointer, store it, then Release the previous one: assigning the
  // pointer already held keeps the object alive, and whatever that Release destroys
  // already sees the holder holding the new pointer.
  void assign(T* p) {
    if (p != nullptr) p->AddRef();
    T* old = p_;
    p_ = p;
    if (old != nullptr) old->Release();
  }
  // Takes over a reference the caller already owns (from QueryInterface).
  void adopt(T* p) {
    T* old = std::exchange(p_, p);
    if (old != nullptr) old->Release();
  }
  // Checked access: an empty holder raises CComError(E_POINTER).
  T* operator->() const {
    if (p_ == nullptr) throw CComError(E_POINTER);
    return p_;
  }
  T& operator*() const { return *operator->(); }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { assign(nullptr); }
  // For QueryInterface-style out parameters; releases what is held first.
  void** out() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  T* p_ = nullptr;
};

// null p: an empty holder. Otherwise p's QueryInterface for `id`; a failure raises
// CComError with its code; success yields a holder owning the added reference.
template <class T, class P>
ComHolder<T> queryOrThrow(P* p, const InterfaceId& id = T::iid) {
  ComHolder<T> holder;
  if (p == nullptr) return holder;
  void* out = nullptr;
  const HResult hr = p->QueryInterface(id, &out);
  if (hr < 0) throw CComError(hr);
  holder.adopt(static_cast<T*>(out));
  return holder;
}

}  // namespace zevo
