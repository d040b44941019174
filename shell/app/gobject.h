#pragma once

// Ownership of GLib, GTK and WebKit resources, and signal handlers that own what they use.
//
// A counted resource (a GObject, GBytes, GVariant, a boxed type such as WebKit's script reply) is
// held by a RefPtr, and every call site says how it got it: adopt() takes over the reference the
// API handed out (transfer full), ref() adds one of its own (transfer none). A resource with one
// owner (a g_free'd string, a GError) is held by a UniquePtr, built from the pointer it takes.

#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace shell {

// A deleter that calls a C free function.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* resource) const noexcept {
    Free(resource);  // NOLINT(cppcoreguidelines-no-malloc): the holders release here, and only here
  }
};

// One reference to a counted resource; Ref gives a reference of one's own to what it is handed.
template <class T, auto Unref, auto Ref>
class RefPtr {
 public:
  RefPtr() = default;
  static RefPtr adopt(T* resource) noexcept { return RefPtr(resource); }
  static RefPtr ref(T* resource) noexcept {
    return RefPtr(resource ? static_cast<T*>(Ref(resource)) : nullptr);
  }

  T* get() const noexcept { return ptr_.get(); }
  T* operator->() const noexcept { return ptr_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(ptr_); }
  // Hands the reference to C code that takes it over.
  [[nodiscard]] T* release() noexcept { return ptr_.release(); }
  void reset() noexcept { ptr_.reset(); }

 private:
  explicit RefPtr(T* resource) noexcept : ptr_(resource) {}
  std::unique_ptr<T, FreeWith<Unref>> ptr_;
};

template <class T>
using GPtr = RefPtr<T, g_object_unref, g_object_ref>;
using GBytesPtr = RefPtr<GBytes, g_bytes_unref, g_bytes_ref>;
using GVariantPtr = RefPtr<GVariant, g_variant_unref, g_variant_ref>;

// A boxed type, known by its type function (webkit_script_message_reply_get_type, ...). For a
// counted boxed type the copy is a new reference.
template <class T, GType (*Type)()>
struct Boxed {
  static void free(T* resource) noexcept { g_boxed_free(Type(), resource); }
  static T* copy(T* resource) noexcept { return static_cast<T*>(g_boxed_copy(Type(), resource)); }
};
template <class T, GType (*Type)()>
using BoxedPtr = RefPtr<T, Boxed<T, Type>::free, Boxed<T, Type>::copy>;

template <class T, auto Free>
using UniquePtr = std::unique_ptr<T, FreeWith<Free>>;
using GCharPtr = UniquePtr<char, g_free>;
using GErrorPtr = UniquePtr<GError, g_error_free>;

// A thread pool's owner ends it: the tasks already queued still run, and the owner waits for them.
inline void end_thread_pool(GThreadPool* pool) noexcept {
  g_thread_pool_free(pool, FALSE, TRUE);
}
using ThreadPoolPtr = UniquePtr<GThreadPool, end_thread_pool>;

namespace detail {

template <class F, class Call>
struct SignalHandler;

template <class F, class R, class... Args>
struct SignalHandler<F, R (F::*)(Args...) const> {
  static constexpr std::size_t arity = sizeof...(Args);
  static constexpr bool returns = !std::is_void_v<R>;
  static R call(Args... args, gpointer handler) { return (*static_cast<F*>(handler))(args...); }
};

template <class F, class R, class... Args>
struct SignalHandler<F, R (F::*)(Args...)> {
  static constexpr std::size_t arity = sizeof...(Args);
  static constexpr bool returns = !std::is_void_v<R>;
  static R call(Args... args, gpointer handler) { return (*static_cast<F*>(handler))(args...); }
};

// A handler whose parameters do not match the signal's would be called with the wrong arguments:
// this stops the program at the connect instead.
void check_signal_handler(gpointer instance, const char* signal, std::size_t arity, bool returns);

}  // namespace detail

// Connects handler, a callable taking the signal's arguments (the instance first, no user data),
// to signal on instance. The handler, with all that it captured, belongs to the connection: it
// is destroyed when the connection ends, by a disconnect or with the instance, so it never
// outlives the object and is never called after it is gone. Returns the handler's id.
template <class Instance, class F>
gulong connect(Instance* instance, const char* signal, F&& handler, bool after = false) {
  using Handler = std::decay_t<F>;
  using Trampoline = detail::SignalHandler<Handler, decltype(&Handler::operator())>;
  detail::check_signal_handler(instance, signal, Trampoline::arity, Trampoline::returns);
  return g_signal_connect_data(
      instance, signal, G_CALLBACK(&Trampoline::call), new Handler(std::forward<F>(handler)),
      [](gpointer data, GClosure*) { delete static_cast<Handler*>(data); },
      after ? G_CONNECT_AFTER : GConnectFlags{});
}

}  // namespace shell
