/*
 * Implements the shared reference count, the interface lookup, the critical section wrapper and
 * the handler for failed allocations. QueryInterface checks the out pointer and enters the virtual
 * queryChain, whose match goes through handOut, which adds the caller's reference.
 */
#include "foundation/component.h"

#include <new>

namespace zevo {

namespace {
[[noreturn]] void raiseMemoryException() { throw CMemoryException(); }

// Installed before main in every program that links the foundation (this file is
// always linked: it defines ComponentBase).
const bool handlerInstalled = (installAllocationFailureHandler(), true);
}  // namespace

// A new-handler that merely returned would make operator new try again; throwing ends that loop.
// malloc is not affected.
void installAllocationFailureHandler() { std::set_new_handler(raiseMemoryException); }

ComponentBase::ComponentBase() { (void)handlerInstalled; }
ComponentBase::~ComponentBase() = default;

HResult ComponentBase::QueryInterface(const InterfaceId& id, void** out) {
  if (out == nullptr) return E_POINTER;
  return queryChain(id, out);
}

HResult ComponentBase::queryChain(const InterfaceId& id, void** out) {
  if (id == IUnknown::iid) return handOut(static_cast<IUnknown*>(this), out);
  *out = nullptr;
  return E_NOINTERFACE;
}

HResult ComponentBase::handOut(IUnknown* subObject, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = subObject;
  subObject->AddRef();
  return S_OK;
}

ULONG ComponentBase::AddRef() {
  const LONG count = InterlockedIncrement(&referenceCount_);
  return count < 1 ? 1u : static_cast<ULONG>(count);
}

ULONG ComponentBase::Release() {
  // Objects start at 0, so a Release without an AddRef reaches -1: nothing is destroyed and 1 is
  // returned, as 0 is kept for destruction.
  const LONG count = InterlockedDecrement(&referenceCount_);
  if (count == 0) {
    InterlockedExchange(&referenceCount_, 1);
    delete this;
    return 0;
  }
  return count < 1 ? 1u : static_cast<ULONG>(count);
}

CriticalSectionLock::CriticalSectionLock() { InitializeCriticalSection(&section_); }
CriticalSectionLock::~CriticalSectionLock() { DeleteCriticalSection(&section_); }
void CriticalSectionLock::enter() { EnterCriticalSection(&section_); }
void CriticalSectionLock::leave() { LeaveCriticalSection(&section_); }

}  // namespace zevo
