#pragma once

// Ownership of GLib, GTK and WebKit objects. Every call site says whether it takes over a
// reference the API handed out (adopt, transfer full) or adds one of its own (ref, transfer none).

#include <glib-object.h>

#include <memory>
#include <utility>

namespace shell {

struct GObjectUnref {
  void operator()(gpointer object) const noexcept { g_object_unref(object); }
};

template <class T>
class GPtr {
 public:
  GPtr() = default;
  static GPtr adopt(T* object) noexcept { return GPtr(object); }
  static GPtr ref(T* object) noexcept {
    if (object) g_object_ref(object);
    return GPtr(object);
  }

  T* get() const noexcept { return ptr_.get(); }
  T* operator->() const noexcept { return ptr_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(ptr_); }
  // Hands the reference back to C code that takes it over.
  T* release() noexcept { return ptr_.release(); }
  void reset() noexcept { ptr_.reset(); }

 private:
  explicit GPtr(T* object) noexcept : ptr_(object) {}
  std::unique_ptr<T, GObjectUnref> ptr_;
};

// Plain GLib allocations (g_free) and GError.
struct GFree {
  void operator()(gpointer p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace shell
